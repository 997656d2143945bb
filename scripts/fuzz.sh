#!/bin/sh
# Runs every libFuzzer target of the fuzz build for a bounded time, each from
# a corpus seeded with the samples (compiled by the build's own zov).
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]   (make fuzz passes build-fuzz)
# A finding leaves its input in BUILD_DIR/fuzz/findings/ and ends with status 1.
set -e
build=$(cd "${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
samples="$root/samples"
work="$build/fuzz"
bin="$build/bin"
mkdir -p "$work/images" "$work/findings"

# The sample images, as zov compiles them (see scripts/demo.sh).
(cd "$work/images" && {
  "$bin/zov" "$samples/BALL.ICN"
  "$bin/zov" "$samples/SHIP.ICN" -W48
  "$bin/zov" "$samples/PANEL.ICN" -W160 -I16
  "$bin/zov" "$samples/RING.ICN" -P4
} >/dev/null)

# seed TARGET NAME HEADER-BYTES FILE: a seed of the header (octal escapes) and the file.
seed() {
  mkdir -p "$work/corpus/$1"
  { printf "$3"; cat "$4"; } >"$work/corpus/$1/$2"
}
for image in BALL SHIP PANEL RING; do
  seed fuzz_image "$image" '\000\000\100\001\000' "$work/images/$image.ZOV"  # DI 0, BX 320, DS the image
  seed fuzz_loaders "$image-zovshow" '\000\000\000' "$work/images/$image.ZOV"
  seed fuzz_loaders "$image-zovtest" '\002\000\000' "$work/images/$image.ZOV"
done
size=$(wc -c <"$work/images/BALL.ZOV")
seed fuzz_loaders BALL-palette "\\001\\$(printf '%03o' $((size % 256)))\\$(printf '%03o' $((size / 256)))" "$work/images/BALL.ZOV"
cat "$samples/ZOV.PAL" >>"$work/corpus/fuzz_loaders/BALL-palette"
seed fuzz_compile_icon BALL '\037\000\000\004' "$samples/BALL.ICN"            # 32 wide
seed fuzz_compile_icon SHIP '\057\000\000\004' "$samples/SHIP.ICN"            # 48 wide
seed fuzz_compile_icon PANEL '\237\000\000\002' "$samples/PANEL.ICN"          # 160 wide, -I16
seed fuzz_compile_icon RING '\077\000\000\005' "$samples/RING.ICN"            # 64 wide, planar
seed fuzz_iconfile BALL '\004\000' "$samples/BALL.ICN"
seed fuzz_iconfile SHIP '\004\060' "$samples/SHIP.ICN"
seed fuzz_iconfile PANEL '\002\240' "$samples/PANEL.ICN"
seed fuzz_iconfile RING '\005\000' "$samples/RING.ICN"
seed fuzz_png HERO '' "$samples/HERO.png"
seed fuzz_palette guess '\000' "$samples/ZOV.PAL"
seed fuzz_palette vga '\001' "$samples/ZOV.PAL"

# target, largest input
status=0
for run in fuzz_image:65541 fuzz_compile_icon:70000 fuzz_loaders:70000 fuzz_iconfile:70000 fuzz_png:65536 fuzz_palette:8192; do
  target=${run%%:*}
  max_len=${run#*:}
  echo "== $target, $seconds s"
  if ! "$bin/$target" "$work/corpus/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
      -close_fd_mask=3 -artifact_prefix="$work/findings/$target-" -print_final_stats=1 2>"$work/$target.log"; then
    status=1
    echo "$target: a finding, see $work/$target.log and $work/findings/"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$work/$target.log" || true
done
exit $status
