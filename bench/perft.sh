#!/bin/sh
# Perft speed: leaves per second from the start position at depth 6 and from
# a middle-game position rich in captures, castling and pins at depth 5.
# Every leaf is made and unmade. Usage: bench/perft.sh [path to ostrel]
binary=${1:-build/ostrel}
[ -x "$binary" ] || { echo "no binary at $binary (run make first)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Binary path made absolute before the run moves into its own directory.
case $binary in /*) ;; *) binary=$(pwd)/$binary ;; esac

measure() {  # name, expected leaves, command lines
  name=$1 expected=$2
  shift 2
  out=$(cd "$dir" && printf '%s\n' "$@" quit | "$binary" 2>&1 | grep 'total moves=')
  leaves=$(echo "$out" | sed 's/.*total moves=\([0-9]*\).*/\1/')
  seconds=$(echo "$out" | sed 's/.*time=\([0-9.]*\).*/\1/')
  status=ok
  [ "$leaves" = "$expected" ] || status="WRONG (expected $expected)"
  awk -v n="$name" -v l="$leaves" -v s="$seconds" -v st="$status" 'BEGIN {
    if (s <= 0) s = 0.01
    printf "%-28s %12d leaves  %7.2f s  %6.1f M leaves/s  %s\n", n, l, s, l / s / 1e6, st }'
}

measure "start position, depth 6" 119060324 "perft 6"
measure "middle game, depth 5" 193690690 \
  "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -" "perft 5"
