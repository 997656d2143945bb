#!/bin/sh
# Runs every benchmark that the build produced.
set -e
dir="$(dirname "$1")/bench"
for b in "$dir"/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  SDL_VIDEODRIVER=dummy "$b"
done
