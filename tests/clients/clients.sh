#!/usr/bin/env bash
# Real client programs on the virtual cameras, one case per run:
#
#   clients.sh CASE        (runs the function case_CASE; CMakeLists.txt lists the cases)
#
# Environment: WINE_RUN, VELT_WINEPREFIX, FFMPEG (a Windows ffmpeg.exe; any
# build will do), FEED (pattern_feed.exe), WRITER (block_writer.exe), CHECK
# (frame_check.exe), CLASSIC (classic_graph.exe), CAMGRAB (camgrab.exe), VERDICT
# (verdict.exe) and RELAUNCH (relaunch.exe) for lib.sh, HOST_FFMPEG (Debian's
# ffmpeg, for the AVI files), WORK (a folder for outputs).
set -uo pipefail
. "$(dirname "$0")/../e2e/lib.sh"

[ -f "${FFMPEG:-}" ] || { echo "SKIP: no ffmpeg at ${FFMPEG:-(unset)}; scripts/setup unpacks it"; exit 77; }
# A 32-bit ffmpeg (PE machine 0x14c) sees the x86 cameras, and needs a
# machine that runs 32-bit code (Wine's WoW64 mode).
ffmpeg32=0
velt_x86_image "$FFMPEG" && ffmpeg32=1
if [ $ffmpeg32 = 1 ] && ! bash "$(dirname "$0")/../../scripts/x86-check"; then
  echo "SKIP: $FFMPEG is a 32-bit program and this machine runs no 32-bit code"; exit 77
fi
rm -rf "$WORK"; mkdir -p "$WORK"

# In the x86 VM (software emulation) four 32-bit clients starting at once
# take minutes, not seconds, to start and end: the limit is longer there.
FFMPEG_LIMIT=120
in_vm && FFMPEG_LIMIT=600

# In the x86 VM (scripts/x86vm) the 32-bit ffmpeg 4.1 dies in its own
# start-up (an access violation before main) while other 32-bit programs run:
# its cases skip there and say so; the classic graphs (our own 32-bit client
# on the x86 cameras) do not need it. One try per VM. Every case that runs
# ffmpeg starts with need_ffmpeg.
need_ffmpeg() {
  [ $ffmpeg32 = 1 ] && in_vm || return 0
  local probe; probe=/tmp/velt-ffmpeg-start.$(echo "$FFMPEG" | md5sum | cut -c1-12)
  if [ ! -f "$probe" ]; then
    timeout -k 5 "$FFMPEG_LIMIT" "$WINE_RUN" "$FFMPEG" -hide_banner -version >"$probe.out" 2>&1
    echo $? >"$probe"
  fi
  [ "$(cat "$probe")" = 0 ] && grep -q '^ffmpeg version' "$probe.out" && return 0
  echo "SKIP: the 32-bit ffmpeg cannot start in the x86 VM (ffmpeg -version: exit $(cat "$probe"): $(grep -m1 -i 'exception\|fault\|error' "$probe.out"))"
  exit 77
}

# Formats of the pattern camera (the ones the renderer publishes).
RGB24=RGB24-640x480
RGB32=RGB32-640x480
YUY2_1080=YUY2-1920x1080
NV12_1080=NV12-1920x1080
# Frames per capture, and how many must be whole: a copy that meets the
# writer in mid-frame is torn (the block has no lock), which the stamps show;
# a whole frame that differs from the writer's in any byte fails the case.
FRAMES=30
WHOLE=20

cam() { echo "Velt Virtual camera $1"; }
block() { echo "Global\\SharedVideo$1"; }

# ffmpeg NAME ARGS...: runs the Windows ffmpeg in the test prefix, waits for
# it (at most FFMPEG_LIMIT s: a client that hangs is a failure, not a stuck
# run) and returns its exit code; its output goes to $WORK/NAME.err.
ffmpeg_run() {
  local name=$1; shift
  timeout -k 5 $FFMPEG_LIMIT "$WINE_RUN" "$FFMPEG" -hide_banner -nostdin "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
}

# ffmpeg_capture NAME CHANNEL FRAMES [INPUT OPTIONS...]: K frames of the
# camera, copied unchanged into $WORK/NAME.raw.
ffmpeg_capture() {
  local name=$1 channel=$2 frames=$3; shift 3
  ffmpeg_run "$name" -f dshow -rtbufsize 512M "$@" -i "video=$(cam "$channel")" \
    -frames:v "$frames" -c:v copy -f rawvideo -y "$(velt_winpath "$WORK/$name.raw")"
}

# frames_exact NAME FORMAT [MIN [ADVANCING [CHECK-OPTION...]]]: the raw file's
# frames are the writer's, byte for byte, and their numbers advance.
frames_exact() {
  local name=$1 format=$2 min=${3:-$WHOLE} advancing=${4:-$(( ${3:-$WHOLE} / 2 ))}
  "$WINE_RUN" "$CHECK" --format "$format" --file "$(velt_winpath "$WORK/$1.raw")" --min "$min" --advancing "$advancing" \
    "${@:5}" >"$WORK/$name.check" 2>&1
  local rc=$?
  sed 's/^/  /' "$WORK/$name.check"
  return $rc
}

# last_frame_repeats NAME FORMAT: the raw file's last frame is the one before
# it, byte for byte.
last_frame_repeats() {
  "$WINE_RUN" "$CHECK" --format "$2" --file "$(velt_winpath "$WORK/$1.raw")" --last-repeats >"$WORK/$1.repeats" 2>&1
  local rc=$?
  sed 's/^/  /' "$WORK/$1.repeats"
  return $rc
}

# writer KIND FORMAT CHANNEL: the real renderer fed by the pattern camera
# ("feed"), or the plain block writer ("plain"), on the channel's block.
writer() {
  local kind=$1 format=$2 channel=$3
  if [ "$kind" = feed ]; then
    start "w$channel" "$FEED" --block "$(block "$channel")" --format "$format"
    wait_for "w$channel" feeding
  else
    start "w$channel" "$WRITER" --block "$(block "$channel")" --format "$format"
    wait_for "w$channel" writing
  fi
}

stop_writer() { kill_hard "w$1"; }

captured_ok() {
  local name=$1
  local rc=${2:-0}
  check "$name: ffmpeg ended with 0" test "$rc" -eq 0 && return 0
  case $rc in
    124|137) echo "  ended by the ${FFMPEG_LIMIT} s limit (exit code $rc)" ;;
    *) echo "  exit code $rc" ;;
  esac
  tail -n 5 "$WORK/$name.err" | sed 's/^/  /'
  return 1
}

case_devices() {
  need_ffmpeg
  ffmpeg_run devices -list_devices true -f dshow -i dummy
  local n
  for n in 1 2 3 4 5 6 7 8; do
    check "the device list names $(cam $n)" grep -q "\"$(cam $n)\"" "$WORK/devices.err"
  done
}

case_list_options() {
  need_ffmpeg
  # Each published format shows with its pixel format and size.
  local row format pixfmt size
  for row in "$YUY2_1080 yuyv422 1920x1080" "$RGB24 bgr24 640x480" "$NV12_1080 nv12 1920x1080"; do
    read -r format pixfmt size <<<"$row"
    writer plain "$format" 3 || { failures=$((failures + 1)); continue; }
    ffmpeg_run "options$format" -list_options true -f dshow -i "video=$(cam 3)"
    check "-list_options shows $pixfmt $size" \
      grep -Eq "pixel_format=$pixfmt +min s=$size fps=[0-9.]+ max s=$size fps" "$WORK/options$format.err" \
      || grep -i 'pixel_format\|compression\|error' "$WORK/options$format.err" | sed 's/^/  /'
    stop_writer 3
  done
}

# The formats the renderer publishes, through either writer: K frames byte for byte.
raw_cases() {
  local kind=$1 formats=${2:-$RGB24 $RGB32 $YUY2_1080 $NV12_1080} format rc
  need_ffmpeg
  for format in $formats; do
    writer "$kind" "$format" 4 || { failures=$((failures + 1)); continue; }
    ffmpeg_capture "$kind$format" 4 "$FRAMES"; rc=$?
    captured_ok "$kind$format" $rc && check "$kind format $format: the frames byte for byte" frames_exact "$kind$format" "$format"
    check "$kind format $format: the stream states 25 fps" grep -q "25 fps" "$WORK/$kind$format.err"
    stop_writer 4
  done
}
case_raw_feed() { raw_cases feed; }
# One format of the renderer (which keeps the frame record), byte for byte:
# the x86 label's share of raw_feed, for the x86 VM's time.
case_record_exact() { raw_cases feed "$RGB24"; }
# A writer without the frame record tears the frames readers copy while it
# writes, and nothing tells them: in the x86 VM its 1080p write takes most of
# its interval (20 of 30 frames torn at load 8), so there the 640 × 480
# formats alone are asked to come mostly whole.
case_raw_plain() {
  if in_vm; then raw_cases plain "$RGB24 $RGB32"; else raw_cases plain; fi
}
# The x86 build's renderer, fed by its pattern camera ($FEED_X86), under this
# ffmpeg: a 32-bit writer's frames reach a 64-bit client byte for byte. (A
# writer without the frame record cannot promise that: in the x86 VM its
# 1080p frame takes long enough to write that most frames a reader took
# were torn.)
case_x86_writer() {
  [ -f "${FEED_X86:-}" ] || { echo "SKIP: no x86 pattern feed at ${FEED_X86:-(unset)}"; exit 77; }
  bash "$(dirname "$0")/../../scripts/x86-check" || { echo "SKIP: this machine runs no 32-bit code"; exit 77; }
  FEED=$FEED_X86 raw_cases feed "$RGB24 $YUY2_1080"
}

case_four_clients() {
  need_ffmpeg
  writer feed "$YUY2_1080" 5 || { failures=1; verdict; }
  local n pids=()
  for n in 1 2 3 4; do
    ffmpeg_capture "four$n" 5 50 & pids+=($!)
  done
  for n in 1 2 3 4; do
    wait "${pids[$((n - 1))]}"
    captured_ok "four$n" $? && check "client $n of 4: 50 frames byte for byte" frames_exact "four$n" "$YUY2_1080" 40
  done
}

case_no_writer() {
  need_ffmpeg
  # No block: the first offered type (RGB32 at the default 1560x700) with the fallback picture.
  ffmpeg_capture nowriter 6 "$FRAMES"
  captured_ok nowriter $? || return
  "$WINE_RUN" "$CHECK" --fallback 1560 700 32 --file "$(velt_winpath "$WORK/nowriter.raw")" --min "$FRAMES" >"$WORK/nowriter.check" 2>&1
  check "no writer: $FRAMES fallback pictures" test $? -eq 0
  sed 's/^/  /' "$WORK/nowriter.check"
}

case_writer_killed() {
  need_ffmpeg
  # The writer goes once ffmpeg has 25 frames; ffmpeg goes on receiving its last frame.
  writer plain "$YUY2_1080" 7 || { failures=1; verdict; }
  ffmpeg_capture killed 7 100 & local capture=$!
  local waited=0
  while [ "$(stat -c %s "$WORK/killed.raw" 2>/dev/null || echo 0)" -lt $((25 * 4147200)) ] && [ $waited -lt 600 ]; do
    sleep 0.1; waited=$((waited + 1))
  done
  stop_writer 7
  wait $capture
  captured_ok killed $? || return
  # Until the kill the frames advance; from then on the last one repeats. A
  # writer killed in mid-frame leaves that frame torn in the block, and the
  # camera repeats it as it is: only the frames before the kill must be whole.
  check "writer killed: 100 frames, the writer's frames byte for byte" frames_exact killed "$YUY2_1080" 20 15
  check "writer killed: the capture ends on the writer's last frame" last_frame_repeats killed "$YUY2_1080"
}

case_video_size() {
  need_ffmpeg
  # No published format: the pin offers its RGB list at 1560x700. ffmpeg
  # asks through SetFormat; another size is refused with ffmpeg's own error.
  ffmpeg_capture size_default 8 10 -video_size 1560x700
  captured_ok size_default $?
  check "-video_size 1560x700: 10 frames" test "$(stat -c %s "$WORK/size_default.raw" 2>/dev/null)" = $((1560 * 700 * 4 * 10))
  ffmpeg_capture size_other 8 10 -video_size 640x480
  local rc=$?
  check "-video_size 640x480: refused, no hang (exit $rc)" test $rc -ne 0 -a $rc -ne 124 -a $rc -ne 137
  check "-video_size 640x480: ffmpeg says why" grep -q "Could not set video options" "$WORK/size_other.err" \
    || tail -n 5 "$WORK/size_other.err" | sed 's/^/  /'
}

case_converted() {
  need_ffmpeg
  # Types converted from the block's, as clients ask for them: ffmpeg with a
  # size and a pixel format the block is not, a Sample Grabber graph that
  # takes RGB24 only. Each gets whole frames of its type, pictures and never
  # the fallback (what the pictures hold is checked by the reader's tests).
  local row format pixfmt size bytes name rc
  for row in "$YUY2_1080 nv12 1280x720 1382400" "$NV12_1080 bgr24 1920x1080 6220800"; do
    read -r format pixfmt size bytes <<<"$row"
    name=converted_$pixfmt
    writer plain "$format" 2 || { failures=$((failures + 1)); continue; }
    ffmpeg_capture "$name" 2 10 -video_size "$size" -pixel_format "$pixfmt"; rc=$?
    captured_ok "$name" $rc
    check "$format as $pixfmt $size: the stream states it" grep -Eq "Video: rawvideo.*$pixfmt.*$size" "$WORK/$name.err" \
      || grep -i 'Stream\|error' "$WORK/$name.err" | sed 's/^/  /'
    check "$format as $pixfmt $size: 10 frames of $bytes bytes" \
      test "$(stat -c %s "$WORK/$name.raw" 2>/dev/null)" = $((bytes * 10))
    stop_writer 2
  done
  [ -f "${CAMGRAB:-}" ] || { echo "  (no camgrab: the Sample Grabber case is left out)"; return; }
  writer plain "$YUY2_1080" 2 || { failures=$((failures + 1)); return; }
  "$WINE_RUN" "$CAMGRAB" --device "$(cam 2)" --subtype RGB24 --frames 10 --timeout 20 >"$WORK/grabber.out" 2>&1
  rc=$?
  check "Sample Grabber taking RGB24 only: camgrab ended with 0" test $rc -eq 0 || tail -n 5 "$WORK/grabber.out"
  check "Sample Grabber taking RGB24 only: 1920x1080 RGB24" \
    test "$(velt_result "$WORK/grabber.out" width)x$(velt_result "$WORK/grabber.out" height) $(velt_result "$WORK/grabber.out" subtype)" = "1920x1080 RGB24"
  check "Sample Grabber taking RGB24 only: 10 frames, no fallback picture" \
    test "$(velt_result "$WORK/grabber.out" frames)/$(velt_result "$WORK/grabber.out" fallback)" = 10/0
  stop_writer 2
}

# read_avi_back NAME: Debian's ffmpeg reads NAME.avi's frames into NAME.raw,
# its log into NAME.decode; true whatever it made of the file (the log says).
read_avi_back() {
  rm -f "$WORK/$1.raw"
  "$HOST_FFMPEG" -hide_banner -nostdin -i "$WORK/$1.avi" -c:v copy -f rawvideo -y "$WORK/$1.raw" >"$WORK/$1.decode" 2>&1
  return 0
}

case_classic_graphs() {
  # Graphs built by the capture graph builder: the preview through the Smart
  # Tee it inserts, the capture into the AVI Mux, or both; Debian's ffmpeg
  # reads the AVI back.
  [ -x "$HOST_FFMPEG" ] || { echo "SKIP: no host ffmpeg"; exit 77; }
  # Graph, format, seconds of Run, frames at least (Wine's Smart Tee copies
  # every frame for the preview, and the camera, once late, goes on from now
  # instead of sending what it missed: on a busy machine a third of the 25 a
  # second got through; at load 44 the one second of capture held 3 whole
  # frames and a cut one). Not 1920x1080 into the AVI Mux: Wine 8's mux takes samples
  # while it stops and then writes through a stream it has let go (a page
  # fault in its flush_queue/out_seek), and the graph's Stop fails. Nor
  # files near 64 MiB: Stop failed every time at 69 MB (3 s of RGB24 with the
  # preview), sometimes at 61 MB, never at 46 MB.
  local row graph format seconds least name args first rc
  for row in "both $RGB24 2 8" "preview $NV12_1080 2 8" "capture $RGB32 1 3"; do
    read -r graph format seconds least <<<"$row"
    name=$graph${format//-/_}
    args=()
    [ "$graph" = capture ] || args+=(--preview)
    [ "$graph" = preview ] || args+=(--avi "$(velt_winpath "$WORK/$name.avi")")
    writer feed "$format" 8 || { failures=$((failures + 1)); continue; }
    # Wine 8's AVI Mux now and then fails while it stops, or writes a file
    # whose header is broken (relaunch's avi-mux policy says how each shows):
    # such a run, and only such a run, is started again, five starts in all,
    # and said in the log. The graph without the mux, preview only, is never
    # tried again.
    local attempt=1
    while start "$name" "$CLASSIC" --device "$(cam 8)" "${args[@]}" --seconds "$seconds"
      finish "$name"; rc=$?
      [ "$graph" != preview ] && read_avi_back "$name" &&
        velt_start_again "$WINE_RUN" "${RELAUNCH:-}" avi-mux "$attempt" "$rc" "$WORK/$name.out" "$WORK/$name.err" \
          "$WORK/$name.decode"; do
      cp "$WORK/$name.out" "$WORK/$name.attempt$attempt.out"
      cp "$WORK/$name.decode" "$WORK/$name.attempt$attempt.decode"
      mv "$WORK/$name.avi" "$WORK/$name.attempt$attempt.avi" 2>/dev/null
      echo "  Wine's AVI Mux failed in attempt $attempt (see $name.attempt$attempt.*); again"
      attempt=$((attempt + 1))
    done
    grep RESULT "$WORK/$name.out" | sed 's/^/  /'
    check "$name: built, ran and stopped (exit $rc)" test $rc -eq 0 || tell "$name"
    if [ "$graph" != capture ]; then
      first=$(velt_result "$WORK/$name.out" first_ms)
      # While it ran: how soon depends on the machine's load (1.9 s at a
      # load of 60), not on the camera, which sends its first sample at once.
      check "$name: the preview delivered while the graph ran (first after ${first:-no sample} ms)" \
        test -n "$first" -a "${first:--1}" -ge 0 -a "${first:-1000000}" -lt $((seconds * 1000))
      check "$name: the preview went on" at_least "$name" preview "$least"
    fi
    if [ "$graph" != preview ]; then
      check "$name: the AVI says 25 fps" grep -q "25 fps" "$WORK/$name.decode" || tail -n 8 "$WORK/$name.decode"
      # Wine's AVI Mux, stopped while it writes a frame, can leave that
      # last frame cut off at the end of the file (every chunk still says
      # a whole frame): the frames before it are checked.
      check "$name: the AVI's frames are the writer's" frames_exact "$name" "$format" "$least" "$(( least / 2 ))" \
        --last-may-be-cut
    fi
    stop_writer 8
  done
}

run_case "${1:-}"
