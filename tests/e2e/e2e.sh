#!/usr/bin/env bash
# End-to-end and fault cases: writers and capture clients as separate Windows
# processes under Wine, checked through camgrab's reports and frame logs.
#
#   e2e.sh CASE     (runs the function case_CASE; CMakeLists.txt lists the cases)
#
# Environment: WINE_RUN, VELT_WINEPREFIX, CAMGRAB, FEED (pattern_feed.exe),
# ALIAS (pattern_alias.exe), ORVANE (the feeder), VERDICT (verdict.exe),
# RELAUNCH (relaunch.exe), WORK (a folder for outputs).
set -uo pipefail
. "$(dirname "$0")/lib.sh"

CAM1="Velt Virtual camera 1"
CAM2="Velt Virtual camera 2"
# Formats of the pattern camera.
RGB24_640=RGB24-640x480
YUY2_1080=YUY2-1920x1080
RGB32_640=RGB32-640x480
RGB24_320_TOPDOWN=RGB24-320x240-topdown

rm -rf "$WORK"; mkdir -p "$WORK"

# In the x86 VM (scripts/x86vm: software emulation, every program several
# times slower) the timed cases give their clients longer and, where several
# share a channel, smaller frames: they check which frames the clients get,
# not how many a second (in_vm: lib.sh).

# Channel 1's format where several clients share it: 1920x1080 YUY2, and in
# the x86 VM 640x480 RGB32, a quarter of the bytes. There a 1080p writer
# managed 9 to 11 frames a second, each write taking most of its interval, so
# five clients' copies were overtaken by the next write three times running
# and rightly gave the fallback picture; which client reads which frame does
# not depend on the size.
CH1_FORMAT=$YUY2_1080 CH1_SIZE="1920x1080 YUY2"
in_vm && CH1_FORMAT=$RGB32_640 CH1_SIZE="640x480 RGB32"

# The writer reports each frame write it saw unfinished for 100 ms and more:
# on a loaded machine (the x86 VM above all) a writer may be kept from running
# in the middle of a frame for longer than the readers' stall budget, and its
# clients then owe it the fallback picture.
WATCH_WRITES=(--watch-writes 100)

# The verdict tool's rules (tools/verdict) on the clients' frame logs; the
# kinds of frames are camgrab's: 0 whole pattern frame, 1 torn, 2 fallback
# picture, 3 anything else.
FALLBACK=2
log_of() { echo "$WORK/$1.csv"; }

# A frame number seen by several clients carries the same bytes (a quarter of
# them may differ: frames copied while the writer wrote; see the rule).
same_frames() { decide same-frames "$@"; }

# The last N frames of a client all carry the same bytes.
ends_on_one_frame() { decide ends-on-one-frame "$(log_of "$1")" "$2"; }

# A writer killed: the last frames are its last frame, or the fallback
# picture when it died inside a frame (never a torn one).
ends_on_last_frame() { decide ends-on-last-frame "$(log_of "$1")" "$2"; }

# mark_moment NAME MOMENT: a copy of NAME's log as it is now, for the rules
# that judge from this moment on (advances_after).
mark_moment() { cp "$(log_of "$1")" "$(log_of "$1-at-$2")"; }

# Frame numbers keep advancing after the last frame of a copy of a log
# (mark_moment).
advances_after() { decide advances-after-copy "$(log_of "$1")" "$(log_of "$2")"; }

# The client's frames from a second after PROCESS last printed at_us= on
# (pattern_feed's "format switched") are all of kind K.
all_kind_after_switch() { decide kind-after-moment "$(log_of "$1")" "$WORK/$2.out" 1000000 "$3"; }

# Pattern frames advance, nothing but whole frames, torn ones and (at the
# start, before the first pattern frame) fallback pictures. With WRITER (a
# pattern_feed started with --watch-writes), fallback pictures later on too,
# while that writer stood mid-frame for the readers' stall budget.
advancing() {
  local name=$1 min=$2 writer=${3:-}
  exited_ok "$name"
  check "$name frame numbers advance ($(value "$name" advanced) of $(value "$name" frames))" \
    at_least "$name" advanced "$min"
  check "$name no stale frames" equals "$(value "$name" stale)" 0
  check "$name no foreign frames" equals "$(value "$name" other)" 0
  if [ -n "$writer" ]; then
    check "$name fallback only at the start or while $writer stalled ($(value "$name" fallback) in all)" \
      decide fallback-in-stalls "$(log_of "$name")" "$WORK/$writer.out" || late_fallbacks "$name"
  else
    check "$name fallback only at the start ($(value "$name" fallback) in all)" \
      decide fallback-only-at-start "$(log_of "$name")"
  fi
}

# late_fallbacks NAME: when NAME's fallback pictures after its first frame
# arrived, for the log of the run (outputs made in the x86 VM stay there).
late_fallbacks() {
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $col["kind"] != 2 { started = 1; last = $col["arrival_us"]; next }
    started { print "  " name " fallback picture at arrival_us=" $col["arrival_us"] " (last other frame at " last ")" }' \
    name="$1" "$(log_of "$1")"
}

# The writer's own account of its slow frame writes, and of the moments its
# watch could not look (pattern_feed --watch-writes), for the log of the run.
writer_stalls() { grep -E '^(slow write|watch blind)' "$WORK/feed.out" | sed 's/^/  feed: /'; }

declare -A codes
collect() { local n; for n in "$@"; do finish "$n"; codes[$n]=$?; done; }
# NAME ended with 0; otherwise what it said goes into the log.
exited_ok() { check "$1 exit code 0 (${codes[$1]})" equals "${codes[$1]}" 0 || tell "$1"; }

case_two_channels() {
  # Channel 1 with four clients (1920x1080 YUY2; CH1_FORMAT), channel 2 at
  # 640x480 RGB24 with one.
  # Advancing, not a rate: five clients of 1080p on two cores at a load of
  # 65 got 5.5 frames a second for one of them (31 frames, 30 advancing); in
  # the x86 VM they got 3 to 9 a second.
  local seconds=6 min=25 min_ch2=40
  in_vm && seconds=20 min=10 min_ch2=10
  start feed "$FEED" --block 'Global\SharedVideo' --format $CH1_FORMAT --block 'Global\SharedVideo2' --format $RGB24_640 \
    "${WATCH_WRITES[@]}"
  wait_for feed feeding || { failures=1; verdict; }
  for n in 1 2 3 4; do client "c$n" "$CAM1" --seconds $seconds --save 25; done
  client ch2 "$CAM2" --seconds $seconds --save 25
  running c1 c2 c3 c4 ch2
  collect c1 c2 c3 c4 ch2
  report c1 c2 c3 c4 ch2
  writer_stalls
  for n in c1 c2 c3 c4; do
    advancing "$n" $min feed
    # The renderer's frame record: a copy the writer overlapped is never delivered.
    check "$n no torn frames" equals "$(value "$n" torn)" 0
    check "$n format $CH1_SIZE" equals "$(value "$n" width)x$(value "$n" height) $(value "$n" subtype)" "$CH1_SIZE"
  done
  advancing ch2 $min_ch2 feed
  check "ch2 format 640x480 RGB24" equals "$(value ch2 width)x$(value ch2 height) $(value ch2 subtype)" "640x480 RGB24"
  check "the four clients of channel 1 receive the same frames" same_frames "$WORK"/c[1-4].csv
  check "a frame was saved by each client" test -s "$WORK/c1-25.bmp" -a -s "$WORK/ch2-25.bmp"
}

case_stopped_channel() {
  # The writer stops a few seconds after the client runs; the client holds
  # on to the last frame. A client that starts afterwards finds no block:
  # the fallback picture. (The writer stops on a file, not after a time: on a
  # busy machine a client's start took longer than a writer's four seconds.)
  # In the x86 VM the held client runs longer: it got 19 repeats in the 7 s
  # after the stop of a 10 s run.
  local seconds=10; in_vm && seconds=30
  rm -f "$WORK/stop-feed"
  start feed "$FEED" --format $RGB24_640 --stop-file "$(velt_winpath "$WORK/stop-feed")"
  wait_for feed feeding || { failures=1; verdict; }
  client held "$CAM1" --seconds $seconds
  wait_for held running || { failures=1; verdict; }
  sleep 3
  touch "$WORK/stop-feed"
  collect feed held
  report held
  advancing held 10
  check "held repeats the last frame" at_least held repeated 25
  check "held ends on one frame" ends_on_one_frame held 25
  client late "$CAM1" --frames 25 --save 25
  collect late
  report late
  exited_ok late
  check "late gets only the fallback picture" equals "$(value late fallback)" 25
}

case_client_killed() {
  # On a busy machine starting four clients took 7 s and more: each client
  # lives long enough to be running well after the kill that follows the
  # last start (40 s in the x86 VM), and the writer outlives them all (a
  # client that outlives the writer ends on the fallback picture): it stops
  # on a file once they have ended.
  local seconds=16; in_vm && seconds=40
  rm -f "$WORK/stop-feed"
  start feed "$FEED" --format $RGB24_640 --stop-file "$(velt_winpath "$WORK/stop-feed")" --seconds 900
  wait_for feed feeding || { failures=1; verdict; }
  for n in 1 2 3 4; do client "k$n" "$CAM1" --seconds $seconds; done
  for n in 1 2 3 4; do wait_for "k$n" running; done
  sleep 3
  kill_hard k2
  mark_moment k1 kill
  collect k1 k3 k4
  touch "$WORK/stop-feed"
  collect feed
  report k1 k3 k4
  for n in k1 k3 k4; do
    advancing "$n" 100
    check "$n goes on after the kill" advances_after "$n" k1-at-kill
  done
  check "the writer ran to its end" equals "${codes[feed]}" 0
}

case_writer_killed() {
  start feed "$FEED" --format $RGB24_640
  wait_for feed feeding || { failures=1; verdict; }
  # 12 s: at a busy machine's 17 frames a second, the last 50 frames the
  # verdict reads must all come after the kill (3 s after the clients run,
  # and starting three clients took 2 s more there); 30 s in the x86 VM.
  local seconds=12; in_vm && seconds=30
  for n in 1 2 3; do client "w$n" "$CAM1" --seconds $seconds; done
  for n in 1 2 3; do wait_for "w$n" running; done
  sleep 3
  kill_hard feed
  collect w1 w2 w3
  report w1 w2 w3
  for n in w1 w2 w3; do
    exited_ok "$n"
    check "$n frames kept coming ($(value "$n" frames))" at_least "$n" frames 150
    check "$n ends on the last frame, or the fallback picture" ends_on_last_frame "$n" 50
    check "$n no foreign frames" equals "$(value "$n" other)" 0
  done
}

case_format_change() {
  # Clients connected to 1920x1080 YUY2; the writer switches to 640x480 RGB24
  # once they run (on a file: on a busy machine clients took longer to start
  # than a writer's four seconds, and connected to the new format).
  local seconds=9; in_vm && seconds=20
  rm -f "$WORK/switch-feed" "$WORK/stop-feed"
  start feed "$FEED" --format $YUY2_1080 --switch-file "$(velt_winpath "$WORK/switch-feed")" \
    --switch-format $RGB24_640 --stop-file "$(velt_winpath "$WORK/stop-feed")" --seconds 120
  wait_for feed feeding || { failures=1; verdict; }
  for n in 1 2; do client "f$n" "$CAM1" --seconds $seconds --save last; done
  running f1 f2
  sleep 2
  touch "$WORK/switch-feed"
  wait_for feed "format switched" 30 || failures=$((failures + 1))
  collect f1 f2
  touch "$WORK/stop-feed"
  collect feed
  report f1 f2
  for n in f1 f2; do
    exited_ok "$n"
    check "$n no foreign frames" equals "$(value "$n" other)" 0
    check "$n gets the fallback picture after the change" all_kind_after_switch "$n" feed $FALLBACK
  done
}

case_eight_channels() {
  # Eight blocks, four clients each, 65 s; every process prints its own
  # figures every 10 s, and none may grow between 10 s and the end.
  # Frames kept advancing for the whole run: 500 new ones in 65 s (about
  # 2400 on a quiet machine, 1500 to 1700 at a load of 30, below 1000 with a
  # build beside: how many the writer makes is the machine's, not the camera's).
  # In the x86 VM, where 33 processes starting at once would take most of an
  # hour, two clients a channel for 90 s.
  local clients=4 seconds=65 min=500
  in_vm && clients=2 seconds=90 min=100
  local args=() ch n
  for ch in 1 2 3 4 5 6 7 8; do
    local block='Global\SharedVideo'; [ $ch -gt 1 ] && block="Global\\SharedVideo$ch"
    args+=(--block "$block" --format $RGB24_320_TOPDOWN)
  done
  start feed "$FEED" "${args[@]}" --figures-every 10
  wait_for feed feeding 120 || { failures=1; verdict; }
  local names=()
  for ch in 1 2 3 4 5 6 7 8; do
    for ((n = 1; n <= clients; n++)); do
      client "l${ch}_$n" "Velt Virtual camera $ch" --seconds $seconds --figures-every 10 --timeout 20
      names+=("l${ch}_$n")
    done
  done
  running "${names[@]}"
  collect "${names[@]}"
  velt_stop_all
  for n in feed "${names[@]}"; do
    [ "$n" = feed ] || advancing "$n" $min
    check "$n does not grow" no_growth "$n"
  done
}

# Compares a process's figures at 10 s with its last ones.
no_growth() { decide no-growth "$WORK/$1.out"; }


# --- the feeder ----------------------------------------------------------------
# Orvane runs both channels from its settings file (autorun), channel 1 with
# the default block name on both sides, channel 2 on the pattern camera's
# second entry with another format. Needs ORVANE (the feeder in its runnable
# folder) and ALIAS (pattern_alias.exe); skipped without a feeder.
start_feeder() {
  [ -n "${ORVANE:-}" ] && [ -f "$ORVANE" ] || { echo "no feeder built: skipped"; exit 77; }
  "$WINE_RUN" "$ALIAS" register || { echo "FAIL: pattern_alias register"; exit 1; }
  settings=$(velt_settings_file "$VELT_WINEPREFIX")
  # Other tests own this file too: keep theirs and put it back afterwards.
  [ -f "$settings" ] && cp "$settings" "$WORK/Pellora.ini.saved"
  velt_write_settings "$settings" "$(velt_winpath "$WORK/logs" | tr '\\' /)"
  trap 'velt_stop_all; restore_settings' EXIT
  # A real window when there is a display (it can then be closed like a
  # user closes it), Qt's offscreen platform otherwise.
  local platform=(-platform offscreen)
  [ -n "${DISPLAY:-}" ] && platform=()
  velt_start_feeder "$WORK/feeder.out" "$ORVANE" "${platform[@]}"
  pid_feeder=$velt_pid
  # Channel 1 must start; channel 2 is given the same time and checked by the cases.
  velt_wait_channels "$WORK/logs" 60
  if [[ "$(started_channels)" != 1* ]]; then
    echo "FAIL: the feeder did not start channel 1"; cat "$WORK"/logs/Dromel*.log 2>/dev/null | tail -n 20
    exit 1
  fi
  grep -h 'Starting virtual camera' "$WORK"/logs/Dromel*.log
}

started_channels() { velt_started_channels "$WORK/logs"; }

restore_settings() {
  if [ -f "$WORK/Pellora.ini.saved" ]; then cp "$WORK/Pellora.ini.saved" "$settings"; else rm -f "$settings"; fi
  "$WINE_RUN" "$ALIAS" unregister >/dev/null 2>&1
}

case_feeder_channels() {
  start_feeder
  check "the feeder started channels 1 and 2 by autorun" equals "$(started_channels)" "1 2 "
  for n in 1 2 3; do client "o$n" "$CAM1" --seconds 6 --save 25; done
  client o4 "$CAM2" --seconds 6 --save 25
  collect o1 o2 o3 o4
  report o1 o2 o3 o4
  for n in o1 o2 o3; do
    advancing "$n" 40
    check "$n format 1920x1080 YUY2" equals "$(value "$n" width)x$(value "$n" height) $(value "$n" subtype)" "1920x1080 YUY2"
  done
  advancing o4 40
  check "o4 format 640x480 RGB24" equals "$(value o4 width)x$(value o4 height) $(value o4 subtype)" "640x480 RGB24"
  check "the clients of channel 1 receive the same frames" same_frames "$WORK"/o[1-3].csv
}

case_feeder_killed() {
  start_feeder
  # 12 s, as for a killed writer.
  for n in 1 2 3; do client "q$n" "$CAM1" --seconds 12; done
  for n in 1 2 3; do wait_for "q$n" running; done
  sleep 3
  kill_hard feeder
  collect q1 q2 q3
  report q1 q2 q3
  held_on_last_frame ends_on_last_frame q1 q2 q3
}

# Closing the feeder's window stops its channels the way Stop does (camera,
# then renderer); clients keep their last frame, the feeder ends with 0.
case_feeder_closed() {
  [ -n "${DISPLAY:-}" ] || { echo "no display to close a window on: skipped"; exit 77; }
  start_feeder
  # Closing takes the feeder a few seconds under Wine, and on a busy machine
  # starting taskkill takes as long again (at a load of 19 the feeder wrote
  # until 9.5 s after the clients' third second): the clients outlast it by
  # the 50 frames they are judged on.
  for n in 1 2; do client "s$n" "$CAM1" --seconds 30; done
  for n in 1 2; do wait_for "s$n" running; done
  sleep 3
  "$WINE_RUN" taskkill /im Orvane.exe >/dev/null 2>&1
  collect feeder s1 s2
  report s1 s2
  check "the feeder ended with exit code 0 (${codes[feeder]})" equals "${codes[feeder]}" 0
  check "the feeder logged the channel's stop" grep -qs 'Application finished with return value 0' "$WORK"/logs/Dromel*.log
  held_on_last_frame ends_on_one_frame s1 s2
  client after "$CAM1" --frames 25
  collect after
  report after
  check "a client started afterwards gets the fallback picture" equals "$(value after fallback)" 25
}

# held_on_last_frame ENDING CLIENT...: ENDING is ends_on_one_frame for a
# writer that stopped (its last frame stays whole) or ends_on_last_frame for
# one that was killed (it may have died inside a frame).
held_on_last_frame() {
  local ending=$1 n
  shift
  for n in "$@"; do
    exited_ok "$n"
    check "$n frames kept coming ($(value "$n" frames))" at_least "$n" frames 150
    check "$n advanced before ($(value "$n" advanced))" at_least "$n" advanced 25
    check "$n ends on the last frame ($ending)" "$ending" "$n" 50
    check "$n no foreign frames" equals "$(value "$n" other)" 0
  done
}

# camgrab's answers to a user's mistakes: an exit code and a message each.
case_camgrab_errors() {
  local name device args code expected attempt
  while IFS='|' read -r name device args expected; do
    # camgrab says why on each failure of its own: a silent end is Wine's
    # failure to start it on a busy machine (relaunch's client policy).
    attempt=1
    # shellcheck disable=SC2086
    while "$WINE_RUN" "$CAMGRAB" --device "$device" $args >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null
      code=$?
      velt_start_again "$WINE_RUN" "${RELAUNCH:-}" client "$attempt" "$code" "$WORK/$name.out" "$WORK/$name.err"; do
      echo "note: $name ended (exit $code) before it printed anything; starting it again"
      attempt=$((attempt + 1))
    done
    check "$name: exit code $expected ($code), $(head -n 1 "$WORK/$name.err")" equals "$code" "$expected"
    [ "$expected" = 0 ] || check "$name: says why" test -s "$WORK/$name.err"
  done <<'TABLE'
no_device|No such camera|--frames 5|3
no_such_capability|Pattern camera|--format 99 --frames 5|4
no_such_size|Pattern camera|--size 1234x567 --frames 5|4
frames_late|Velt Virtual camera 1|--frames 5 --timeout 0.01|5
fine|Pattern camera|--format 2 --frames 5|0
TABLE
  check "the usage error is 2" bash -c '"$WINE_RUN" "$CAMGRAB" --frames 0 >/dev/null 2>&1; [ $? = 2 ]'
}

# --- both architectures -------------------------------------------------------
# x86 programs and modules from the x86 build tree ($X86_TREE), registered in
# the same prefix beside the x64 ones; the 32-bit regsvr32 is $REGSVR32_X86.
need_x86() {
  bash "$(dirname "$0")/../../scripts/x86-check" || { echo "skipped"; exit 77; }
  CAMGRAB32=$X86_TREE/tools/camgrab/camgrab.exe
  FEED32=$X86_TREE/tools/pattern_feed/pattern_feed.exe
  TAMSEL3_X86=$X86_TREE/camera/ch3/Tamsel.dll
  local f
  for f in "$CAMGRAB32" "$FEED32" "$TAMSEL3_X86"; do
    [ -f "$f" ] || { echo "no x86 build ($f): skipped"; exit 77; }
  done
}

# client32 NAME DEVICE ARGS...: a 32-bit camgrab process.
client32() { CAMGRAB=$CAMGRAB32 client "$@"; }

# Clients of both architectures on one channel see the same frames, whichever
# architecture writes.
mixed_clients() {
  local cam1_format=$1 x86=("${@:2:2}") x64=("${@:4:2}") ch2=$6 ch2_client=$7
  # In the x86 VM (software emulation, several times slower) five clients
  # take a few frames a second: the case is about which frames they get, not
  # how many, and they take longer to share ten.
  local min=40 seconds=6; in_vm && min=10 seconds=20
  for n in "${x86[@]}"; do client32 "$n" "$CAM1" --seconds $seconds --save 25; done
  for n in "${x64[@]}"; do client "$n" "$CAM1" --seconds $seconds --save 25; done
  if [ "$ch2" = x86 ]; then client32 "$ch2_client" "$CAM2" --seconds $seconds; else client "$ch2_client" "$CAM2" --seconds $seconds; fi
  collect "${x86[@]}" "${x64[@]}" "$ch2_client"
  report "${x86[@]}" "${x64[@]}" "$ch2_client"
  writer_stalls
  for n in "${x86[@]}" "${x64[@]}"; do
    advancing "$n" $min feed
    check "$n format $cam1_format" equals "$(value "$n" width)x$(value "$n" height) $(value "$n" subtype)" "$cam1_format"
  done
  advancing "$ch2_client" $min feed
  check "$ch2_client format 640x480 RGB24" equals "$(value "$ch2_client" width)x$(value "$ch2_client" height) $(value "$ch2_client" subtype)" "640x480 RGB24"
  local logs=()
  for n in "${x86[@]}" "${x64[@]}"; do logs+=("$WORK/$n.csv"); done
  check "x86 and x64 clients of channel 1 receive the same frames" same_frames "${logs[@]}"
}

case_x64_writer_x86_clients() {
  need_x86
  start feed "$FEED" --block 'Global\SharedVideo' --format $CH1_FORMAT --block 'Global\SharedVideo2' --format $RGB24_640 \
    "${WATCH_WRITES[@]}"
  wait_for feed feeding || { failures=1; verdict; }
  mixed_clients "$CH1_SIZE" a1 a2 b1 b2 x86 a3
}

case_x86_writer_x64_clients() {
  need_x86
  start feed "$FEED32" --block 'Global\SharedVideo' --format $CH1_FORMAT --block 'Global\SharedVideo2' --format $RGB24_640 \
    "${WATCH_WRITES[@]}"
  wait_for feed feeding || { failures=1; verdict; }
  mixed_clients "$CH1_SIZE" a1 a2 b1 b2 x64 b3
}

# listing ARCH NAME: the devices a client of ARCH lists, in NAME's output.
listing() {
  local program=$CAMGRAB; [ "$1" = x86 ] && program=$CAMGRAB32
  "$WINE_RUN" "$program" --list >"$WORK/$2.out" 2>"$WORK/$2.err"
}

# lists ARCH NAME with|without LIKE: a client of ARCH lists camera 3 (or
# not) and otherwise the cameras of the listing LIKE (or "all" eight).
lists() {
  listing "$1" "$2"
  decide cameras-listed "$WORK/$2.out" "$3" 3 "$4"
}

# grabs ARCH NAME: frames from channel 3 by a client of ARCH; its exit code.
grabs() {
  local program=$CAMGRAB; [ "$1" = x86 ] && program=$CAMGRAB32
  "$WINE_RUN" "$program" --device "Velt Virtual camera 3" --frames 25 --log "$(velt_winpath "$WORK/$2.csv")" \
    >"$WORK/$2.out" 2>"$WORK/$2.err"
}

regsvr() { # regsvr ARCH register|unregister
  local dll=$TAMSEL3_X64 tool=$REGSVR32; [ "$1" = x86 ] && { dll=$TAMSEL3_X86; tool=$REGSVR32_X86; }
  REGSVR32=$tool bash "$(dirname "$0")/register.sh" "$2" "$dll"
}

# What each kind of client lists with or without camera 3 is its listing
# before the case (ARCH-before) with or without that camera: the other
# channels are whatever the run registered before (the x86 ones 1 and 2 here,
# all eight when the client cases of the 32-bit ffmpeg came first).

# one_module_left GONE KEPT: GONE's module of channel 3 unregisters; GONE's
# clients no longer find camera 3, KEPT's still list it and grab from it.
one_module_left() {
  local gone=$1 kept=$2
  check "$gone channel 3 unregisters" regsvr "$gone" unregister
  check "$gone clients no longer list camera 3" lists "$gone" "$gone-unregistered" without "$WORK/$gone-before.out"
  check "$kept clients still list camera 3" lists "$kept" "$kept-kept" with "$WORK/$kept-before.out"
  grabs "$kept" "g$kept"; codes[g$kept]=$?
  check "an $kept client still grabs from camera 3 (exit ${codes[g$kept]})" equals "${codes[g$kept]}" 0 || tell "g$kept"
  grabs "$gone" "n$gone"; codes[n$gone]=$?
  check "an $gone client finds no camera 3 (exit ${codes[n$gone]})" equals "${codes[n$gone]}" 3
}

# Channel 3 registered for both architectures: each kind of client lists its
# own architecture's cameras (x86: 1, 2 and 3 here; x64: all eight), and
# unregistering one architecture's module leaves the other's working.
case_both_registrations() {
  need_x86
  local arch
  for arch in x86 x64; do listing $arch "$arch-before"; done
  x86_had_three=0
  decide cameras-listed "$WORK/x86-before.out" with 3 >/dev/null && x86_had_three=1
  # Both registrations as the run had them before.
  trap 'velt_stop_all; regsvr x64 register; [ $x86_had_three = 1 ] || regsvr x86 unregister' EXIT
  check "x86 channel 3 registers" regsvr x86 register
  check "x86 clients list their cameras before and camera 3" lists x86 x86-registered with "$WORK/x86-before.out"
  check "x64 clients list their cameras before and camera 3" lists x64 x64-registered with "$WORK/x64-before.out"
  check "x64 clients list all eight cameras" decide cameras-listed "$WORK/x64-registered.out" with 3 all
  start feed "$FEED" --block 'Global\SharedVideo3' --format $RGB24_640
  wait_for feed feeding || { failures=1; verdict; }

  one_module_left x86 x64

  check "x86 channel 3 registers again" regsvr x86 register
  one_module_left x64 x86
  report gx64 gx86
  check "gx64 got pattern frames" at_least gx64 pattern 20
  check "gx86 got pattern frames" at_least gx86 pattern 20
}

run_case "${1:-}"
