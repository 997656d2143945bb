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
# VIEWER: ZOVSHOW opens a window on the ball with the samples' palette. The
# arrow keys move it, Escape (or closing the window, or Ctrl+C here) ends the
# run and prints the report. Without a display there is nothing to look at,
# and nothing could press Escape, so the step says so and stops.
# ---------------------------------------------------------------------------
demo_image="${DEMO_IMAGE:-BALL.ZOV}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo
  echo "No display: run  (cd demo-out && $bin_dir/zovshow $demo_image ZOV.PAL)  where there is one."
  exit 0
fi
echo
echo "zovshow $demo_image ZOV.PAL: the arrow keys move the sprite; Escape ends and prints the report."
echo "(RING.ZOV is a planar image: DEMO_IMAGE=RING.ZOV make demo shows it in the planar 320x240 mode.)"
"$bin_dir/zovshow" "$demo_image" ZOV.PAL
# ---------------------------------------------------------------------------
