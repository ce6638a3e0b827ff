#!/bin/sh
# The bench with the hash sizes, the thread count and an empty rc directory
# fixed, so that its Total nodes (the bench signature) is the same on every
# machine. Usage: bench/run.sh <ostrel>
binary=$1
case $binary in /*) ;; *) binary=$(pwd)/$binary ;; esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && printf 'hash=3m\nhashp=640k\nmt 1\nbatch on\nbench\nquit\n' | OSTREL_RC_PATH=$dir "$binary"
