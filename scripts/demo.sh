#!/bin/sh
# Compiles the bundled samples with ZOV into demo-out/: the raw iconfiles, and
# the hero the way a pixel artist's PNG goes (png2icn, then zov).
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

# The PNG route: an indexed PNG from a pixel editor becomes HERO.ICN and
# HERO.PAL; png2icn prints the zov command that compiles it.
"$bin_dir/png2icn" "$samples/HERO.png"
"$bin_dir/zov" HERO.ICN -W24

echo
echo "demo-out/:"
ls -l "$out"

# ---------------------------------------------------------------------------
# VIEWER: ZOVSHOW opens a window on the hero with its own palette. The
# arrow keys move it, Escape (or closing the window, or Ctrl+C here) ends the
# run and prints the report. Without a display there is nothing to look at,
# and nothing could press Escape, so the step says so and stops.
# ---------------------------------------------------------------------------
demo_image="${DEMO_IMAGE:-HERO.ZOV}"
demo_palette="${DEMO_PALETTE:-}"
if [ -z "$demo_palette" ]; then
  case "$demo_image" in
    HERO.ZOV) demo_palette=HERO.PAL ;;
    *) demo_palette=ZOV.PAL ;;
  esac
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo
  echo "No display: run  (cd demo-out && $bin_dir/zovshow $demo_image $demo_palette)  where there is one."
  exit 0
fi
echo
echo "zovshow $demo_image $demo_palette: the arrow keys move the sprite; Escape ends and prints the report."
echo "(DEMO_IMAGE=BALL.ZOV make demo shows the ball; RING.ZOV is a planar image, shown in the planar 320x240 mode.)"
"$bin_dir/zovshow" "$demo_image" "$demo_palette"
# ---------------------------------------------------------------------------
