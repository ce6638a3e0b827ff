#!/usr/bin/env python3
"""Parallel search speed: each middlegame position searched to a fixed depth
with one thread and with N (8 by default); prints per position and as
geometric means the node-rate ratio and the time-to-depth ratio of N threads
against one. Run on an idle machine with at least N free cores. A search with
N threads takes a different path each time, so its time to depth can vary by
half from one run to the next; --runs R searches each position R times with
each thread count and takes the medians.

Usage: bench/smp.py [path to ostrel] [--depth D] [--threads N] [--hash SIZE] [--runs R]
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

POSITIONS = [
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3BP3/1BN2Q2/PPP2PPP/R4RK1 w - - 0 13",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/2P2N1P/PPB2PP1/RNBQR1K1 w - - 0 13",
    "r4rk1/pp1n1ppp/2pbpn2/q7/2PP4/2N1PN2/PP1B1PPP/R2QK2R w KQ - 0 11",
    "3r1rk1/p4ppp/1pn1p3/2q5/2P5/P3PN2/1PQ2PPP/3R1RK1 w - - 0 17",
]

STATS = re.compile(r"time=\s*([0-9.:]+)\s+mat=\S+\s+n=(\d+)")


def seconds(text):
    if ":" in text:
        minutes, rest = text.split(":")
        return int(minutes) * 60 + float(rest)
    return float(text)


def search(binary, fen, depth, threads, hash_size):
    """(seconds, nodes) of one search from a fresh process."""
    lines = "ponder off\nst 100000\nhash=%s\nmt %d\nsd %d\nsetboard %s\ngo\n" % (
        hash_size, threads, depth, fen)
    # "quit" is sent only after the search: a line waiting in the input
    # would be read during the search and end it.
    with tempfile.TemporaryDirectory() as d:
        proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, cwd=d)
        proc.stdin.write(lines)
        proc.stdin.flush()
        out = []
        for line in proc.stdout:
            out.append(line)
            if "time used" in line:
                break
        proc.stdin.write("quit\n")
        proc.stdin.close()
        out.append(proc.stdout.read())
        proc.wait()
        out = "".join(out)
    found = STATS.findall(out)
    if not found:
        sys.exit("no statistics line for %s:\n%s" % (fen, out[-2000:]))
    time_text, nodes = found[-1]
    return max(seconds(time_text), 0.01), int(nodes)


def median_search(binary, fen, depth, threads, hash_size, runs):
    """Median seconds, node rate and nodes of runs searches."""
    results = [search(binary, fen, depth, threads, hash_size) for _ in range(runs)]
    times = sorted(t for t, _ in results)
    rates = sorted(n / t for t, n in results)
    nodes = sorted(n for _, n in results)
    return times[runs // 2], rates[runs // 2], nodes[runs // 2]


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/ostrel")
    parser.add_argument("--depth", type=int, default=14)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--hash", default="256M")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no binary at %s (run make first)" % binary)
    n = args.threads
    print("depth %d, 1 thread against %d, hash %s, %d cores online, median of %d run%s" % (
        args.depth, n, args.hash, os.cpu_count(), args.runs, "" if args.runs == 1 else "s"))
    print("%-4s %10s %12s %10s %12s %8s %8s" % ("pos", "time 1", "nodes 1", "time %d" % n,
                                              "nodes %d" % n, "nps x", "time x"))
    rates, speedups = [], []
    for i, fen in enumerate(POSITIONS, 1):
        t1, rate1, n1 = median_search(binary, fen, args.depth, 1, args.hash, args.runs)
        tn, raten, nn = median_search(binary, fen, args.depth, n, args.hash, args.runs)
        rate = raten / rate1
        speedup = t1 / tn
        rates.append(rate)
        speedups.append(speedup)
        print("%-4d %9.2fs %12d %9.2fs %12d %8.2f %8.2f" % (i, t1, n1, tn, nn, rate, speedup))
    print("geometric means: node rate %.2f times, time to depth %.2f times as good" % (
        geometric_mean(rates), geometric_mean(speedups)))


if __name__ == "__main__":
    main()
