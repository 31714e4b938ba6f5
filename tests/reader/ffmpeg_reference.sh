#!/usr/bin/env bash
# Our conversions against Debian's ffmpeg (swscale) on the same source
# frames; the program decides (tests/reader/FfmpegReference.cpp), this
# script only runs its steps and ffmpeg between them:
#
#   ffmpeg_reference.sh WINE_RUN PROGRAM WORK
#
# PROGRAM writes the source frames and ours into WORK and names each case's
# ffmpeg arguments; ffmpeg makes the reference frames; PROGRAM compares.
set -euo pipefail
wine_run=$1 program=$2 work=$3
ffmpeg=${HOST_FFMPEG:-/usr/bin/ffmpeg}
[ -x "$ffmpeg" ] || { echo "no ffmpeg at $ffmpeg: scripts/setup installs Debian's ffmpeg"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$wine_run" "$program" write . | tr -d '\r' >cases.txt
while IFS=$'\t' read -r name args; do
  # The arguments are plain words (no spaces in names or filters).
  # shellcheck disable=SC2086
  "$ffmpeg" -hide_banner -loglevel error -nostdin -y $args || { echo "ffmpeg failed on $name: $args"; exit 1; }
done <cases.txt
"$wine_run" "$program" compare .
