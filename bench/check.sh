#!/bin/sh
# Fails when the bench's Total nodes differs from bench/signature.
# Usage: bench/check.sh <ostrel>
here=$(dirname "$0")
signature=$(cat "$here/signature")
nodes=$(sh "$here/run.sh" "$1" | sed -n 's/.*Total nodes: \([0-9]*\).*/\1/p')
if [ "$nodes" = "$signature" ]; then
  echo "bench signature $nodes: ok"
else
  echo "bench signature changed: Total nodes ${nodes:-none}, bench/signature holds $signature"
  exit 1
fi
