#!/bin/sh
# Compiles the bundled samples with ZOV into demo-out/.
# Usage: scripts/demo.sh BIN_DIR   (make demo passes build/bin)
set -e
bin_dir=$(cd "${1:?usage: scripts/demo.sh BIN_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
samples="$root/samples"
out="$root/demo-out"

mkdir -p "$out"
cd "$out"   # ZOV writes each .ZOV file into the current directory

# iconfile, then the options it needs (see scripts/make-samples.py).
while read -r icon options; do
  # shellcheck disable=SC2086  # options are separate words
  "$bin_dir/zov" "$samples/$icon" $options
done <<'LIST'
BALL.ICN
SHIP.ICN -W48
PANEL.ICN -W160 -I16
RING.ICN -P4
LIST
cp "$samples/ZOV.PAL" "$out/ZOV.PAL"

echo
echo "demo-out/:"
ls -l "$out"

# ---------------------------------------------------------------------------
# VIEWER: open the compiled images here, e.g.
#   "$bin_dir/zovshow" BALL.ZOV ZOV.PAL
# (to be filled in when the viewer lands)
# ---------------------------------------------------------------------------
