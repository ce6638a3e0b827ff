#!/bin/sh
# Training run of the profile-guided build: the bench (search and evaluation)
# and a perft (move generation, make and unmake), in an empty directory.
# Usage: bench/train.sh <instrumented ostrel>
here=$(cd "$(dirname "$0")" && pwd)
binary=$1
case $binary in /*) ;; *) binary=$(pwd)/$binary ;; esac
sh "$here/run.sh" "$binary" >/dev/null || exit 1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && printf 'setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\nperft 4\nquit\n' |
  OSTREL_RC_PATH=$dir "$binary" >/dev/null
