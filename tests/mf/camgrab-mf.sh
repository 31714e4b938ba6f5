#!/usr/bin/env bash
# camgrab-mf.sh FEED CAMGRAB FORMAT SUBTYPE WIDTH HEIGHT [CONVERTED]: pattern_feed
# writes FORMAT into a block of this case's own; camgrab reads it through
# channel 1's Media Foundation camera (registered in the test prefix) and a
# source reader, and must end with exit code 0 after 20 frames of the format,
# the pattern camera's frames advancing and none torn. With CONVERTED (for
# example "converted"), SUBTYPE at WIDTH x HEIGHT is a type converted from
# the block's: its frames must all be pictures, never the
# fallback (what they hold is the reader's tests' business). camgrab asks
# for SUBTYPE at WIDTH x HEIGHT by name in either case: the source offers
# NV12 first on blocks of other formats.
set -uo pipefail
feed=$1 camgrab=$2 format=$3 subtype=$4 width=$5 height=$6 converted=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/velt.sh"
work=$PWD/camgrab-mf-$format${converted:+-$subtype}
rm -rf "$work"; mkdir -p "$work"
block="Global\\VeltCamgrabMF-$format${converted:+-$subtype}"
trap velt_stop_all EXIT

velt_spawn "$work/feed.out" "$work/feed.out" "$VELT_WINE_RUN" "$feed" --block "$block" --format "$format" --seconds 50
feed_pid=$velt_pid
for _ in $(seq 300); do
  grep -qs feeding "$work/feed.out" && break
  kill -0 "$feed_pid" 2>/dev/null || break
  sleep 0.1
done
grep -qs feeding "$work/feed.out" || { echo "FAIL: pattern_feed did not start"; cat "$work/feed.out"; exit 1; }
"$VELT_WINE_RUN" "$camgrab" --mf-channel 1 --mf-block "$block" --subtype "$subtype" --size "${width}x$height" \
  --frames 20 --timeout 10 >"$work/grab.out" 2>&1
code=$?
cat "$work/grab.out"

failures=0
expect() { # expect WHAT ACTUAL CONDITION...
  local what=$1 actual=$2; shift 2
  if "$@"; then echo "ok: $what ($actual)"; else echo "FAIL: $what ($actual)"; failures=$((failures + 1)); fi
}
value() { velt_result "$work/grab.out" "$1"; }
expect "exit code 0" "$code" test "$code" = 0
expect "20 frames" "$(value frames)" test "$(value frames)" = 20
expect "format $width x $height $subtype" "$(value width)x$(value height) $(value subtype)" \
  test "$(value width)x$(value height) $(value subtype)" = "${width}x$height $subtype"
if [ -n "$converted" ]; then
  expect "no fallback pictures" "$(value fallback)" test "$(value fallback)" = 0
  exit $((failures > 0))
fi
# The block holds a cleared frame until the pattern camera's first one.
expect "pattern frames advance" "$(value advanced)" test "$(value advanced)" -ge 10
expect "no torn frames" "$(value torn)" test "$(value torn)" = 0
expect "no foreign frames" "$(value other)" test "$(value other)" = 0
exit $((failures > 0))
