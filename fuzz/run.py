#!/usr/bin/env python3
"""Seeds and runs the fuzz targets built in build-fuzz.

Each target fuzz_<name> takes its seeds from fuzz/<name>.seeds: one line a
source, "file PATH" (the whole file is one input), "lines PATH" (every
non-empty line is one input) or "dir PATH" (every file in it), paths from
the repository root. Inputs that grow coverage collect in
build-fuzz/corpus/<name>, which later runs start from; anything a target
finds is written to build-fuzz/findings/<name>/ and fails the run.
"""
import argparse
import hashlib
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FUZZ = ROOT / "fuzz"


def seeds(name):
    listing = FUZZ / f"{name}.seeds"
    if not listing.exists():
        return
    for row in listing.read_text().splitlines():
        row = row.strip()
        if not row or row.startswith("#"):
            continue
        kind, _, path = row.partition(" ")
        path = ROOT / path.strip()
        if kind == "file":
            yield path.read_bytes()
        elif kind == "lines":
            for line in path.read_bytes().splitlines():
                if line.strip():
                    yield line + b"\n"
        elif kind == "dir":
            for item in sorted(path.iterdir()):
                if item.is_file():
                    yield item.read_bytes()
        else:
            sys.exit(f"{listing}: unknown seed kind {kind!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build-fuzz"))
    parser.add_argument("--seconds", type=int, default=300, help="time for each target")
    parser.add_argument("--jobs", type=int, default=1, help="fuzzing processes per target")
    parser.add_argument("targets", nargs="*", help="names without fuzz_ (default: all)")
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    names = args.targets or sorted(p.stem[len("fuzz_"):] for p in FUZZ.glob("fuzz_*.cpp"))
    failed = []
    for name in names:
        binary = build / "fuzz" / f"fuzz_{name}"
        corpus = build / "corpus" / name
        findings = build / "findings" / name
        corpus.mkdir(parents=True, exist_ok=True)
        findings.mkdir(parents=True, exist_ok=True)
        for data in seeds(name):
            (corpus / hashlib.sha1(data).hexdigest()).write_bytes(data)
        dictionary = FUZZ / f"{name}.dict"
        command = [str(binary), str(corpus), f"-max_total_time={args.seconds}",
                   "-timeout=20", "-rss_limit_mb=4096", "-max_len=8192", "-close_fd_mask=1",
                   "-print_final_stats=1", f"-artifact_prefix={findings}/"]
        if dictionary.exists():
            command.append(f"-dict={dictionary}")
        if args.jobs > 1:
            command += [f"-fork={args.jobs}", "-ignore_crashes=1"]
        print(f"== fuzz_{name}: {args.seconds} s", flush=True)
        log = build / "findings" / f"{name}.log"
        with open(log, "w") as out:
            result = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT)
        tail = log.read_text(errors="replace").splitlines()
        stats = [line for line in tail if line.startswith("stat::") or "Done" in line]
        print("\n".join(stats[-4:]))
        found = sorted(p.name for p in findings.iterdir())
        if result.returncode != 0 or found:
            failed.append(name)
            print("\n".join(tail[-60:]))
            print(f"fuzz_{name} found: {' '.join(found) or 'exit status ' + str(result.returncode)}"
                  f" (log {log})")
    if failed:
        sys.exit("fuzz targets with findings: " + " ".join(failed))


if __name__ == "__main__":
    main()
