#!/bin/sh
# Runs zovbench, then every other benchmark that the build produced.
set -e
bin="$1"
dir="$(dirname "$1")/bench"
echo "== zovbench"
SDL_VIDEODRIVER=dummy "$bin/zovbench"
for b in "$dir"/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  SDL_VIDEODRIVER=dummy "$b"
done
