#!/usr/bin/env bash
# Runs every benchmark of the build in $1. Each prints its own lines.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
