# The shell side of Velt shared by the end-to-end tests, the demo and the
# benchmark: Windows paths, camgrab's result line, the feeder's settings file
# and log, and starting, starting again and stopping the processes a script runs.
#
#   . scripts/lib/velt.sh
#
# VELT_WINE_RUN is scripts/wine-run unless the caller names another.

VELT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VELT_WINE_RUN=${VELT_WINE_RUN:-$VELT_ROOT/scripts/wine-run}

# velt_winpath PATH: the Windows form of a Unix path, for programs that get file names.
velt_winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

# velt_x86_image FILE: whether FILE is an x86 Windows image (PE machine i386),
# as mingw's objdump reads its header; 1 for any other image or file.
velt_x86_image() { x86_64-w64-mingw32-objdump -f "$1" 2>/dev/null | grep -q 'file format pei-i386$'; }

# velt_result FILE KEY: a field of the last "RESULT key=value ..." line of a
# program's output (camgrab's summary); empty when there is none.
velt_result() { sed -n 's/^RESULT .*\b'"$2"'=\([^ ]*\).*/\1/p' "$1" | tail -n 1; }

# --- processes ----------------------------------------------------------------
# Every process started here is remembered and ended by velt_stop_all.
velt_pids=()

# velt_spawn OUT ERR COMMAND...: runs COMMAND in the background with its
# standard output in OUT and standard error in ERR (the same file for both
# is fine); its process id is $velt_pid.
velt_spawn() {
  local out=$1 err=$2; shift 2
  if [ "$out" = "$err" ]; then "$@" >"$out" 2>&1 & else "$@" >"$out" 2>"$err" & fi
  velt_pid=$!
  velt_pids+=("$velt_pid")
}

# velt_start_again RUN RELAUNCH POLICY ATTEMPT CODE OUT ERR [READ_BACK]: whether
# a program that ended with CODE in its ATTEMPT-th start, its output in the
# files OUT and ERR (the same file is fine), is started once more; READ_BACK
# holds what reading its file back printed (avi-mux). relaunch.exe
# (tools/relaunch) decides by its POLICY (launch, client, verdict, avi-mux); RUN starts
# it (wine-run, or Wine itself inside wine-run). A run that ended with 0 is
# kept without asking (but for the avi-mux policy, whose failures end with 0
# too), and so is every run when RELAUNCH is not there.
velt_start_again() {
  local run=$1 tool=$2; shift 2
  { [ "$3" -ne 0 ] || [ "$1" = avi-mux ]; } && [ -n "$tool" ] && [ -f "$tool" ] || return 1
  local files=("$(velt_winpath "$4")" "$(velt_winpath "$5")")
  [ -z "${6:-}" ] || files+=("$(velt_winpath "$6")")
  "$run" "$tool" "$1" "$2" "$3" "${files[@]}" </dev/null >/dev/null 2>&1 8>&-
  [ $? -eq 3 ]
}

# velt_in_dir DIR COMMAND...: COMMAND run from DIR (for velt_spawn).
velt_in_dir() { cd "$1" || exit 1; shift; exec "$@"; }

# velt_stop_all: ends everything still running that velt_spawn started.
velt_stop_all() {
  local pid
  for pid in "${velt_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${velt_pids[@]}"; do wait "$pid" 2>/dev/null; done
  velt_pids=()
}

# velt_wait_output FILE TEXT SECONDS [PID]: until FILE holds TEXT; 1 when it
# does not in time, or once process PID (the one that writes FILE) has ended
# without it.
velt_wait_output() {
  local file=$1 text=$2 tenths=$(($3 * 10)) pid=${4:-} waited=0
  until grep -qs "$text" "$file"; do
    [ $waited -ge $tenths ] && return 1
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      grep -qs "$text" "$file"
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# --- the feeder ---------------------------------------------------------------
# velt_settings_file PREFIX: where the feeder of a Wine prefix keeps its settings.
velt_settings_file() {
  local user_dir
  user_dir=$(find "$1/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -print -quit)
  echo "$user_dir/AppData/Roaming/Velt/Pellora.ini"
}

# velt_write_settings FILE [LOG_DIR]: the feeder's settings for two channels
# on the pattern camera, both started by autorun: channel 1 at 1920x1080
# YUY2 with the default block name on both sides, channel 2 at 640x480
# RGB24 on the camera's second device entry (the feeder never runs one
# camera in two channels; pattern_alias adds that entry) into its own block.
# LOG_DIR (a Windows path) sends the feeder's log there.
velt_write_settings() {
  local file=$1 log_dir=${2:-}
  mkdir -p "$(dirname "$file")"
  {
    printf '[Options]\r\nRunMinimized=false\r\nMergeStartStop=true\r\n'
    [ -n "$log_dir" ] && printf 'LogDir=%s\r\n' "$log_dir"
    printf '[Camera1]\r\nVideoSource=Pattern camera\\\\%s\r\n' "$("$VELT_ROOT/scripts/velt-id" PatternCamera)"
    printf 'VideoMode=1920x1080 YUY2 Inf2\r\nAutorun=2\r\n'
    printf '[Camera2]\r\nVideoSource=Pattern camera 2\\\\alias2\r\nVideoMode=640x480 RGB24\r\n'
    printf 'SharedBlockName=Global\\\\SharedVideo2\r\nAutorun=2\r\n'
    local n; for n in 3 4 5 6 7 8; do printf '[Camera%d]\r\nAutorun=0\r\n' "$n"; done
  } >"$file"
}

# velt_start_feeder OUT ORVANE ARGS...: the feeder under Wine, started from its
# own folder (its Qt runtime sits beside it), output and errors in OUT.
velt_start_feeder() {
  local out=$1 orvane=$2; shift 2
  velt_spawn "$out" "$out" velt_in_dir "$(dirname "$orvane")" "$VELT_WINE_RUN" "$orvane" "$@"
}

# velt_wait_channels LOG_DIR SECONDS: until the feeder logged channels 1 and 2
# as started, or SECONDS passed.
velt_wait_channels() {
  local tenths=$(($2 * 10)) waited=0
  until [ "$(velt_started_channels "$1")" = "1 2 " ] || [ $waited -ge $tenths ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# velt_started_channels LOG_DIR: the channels the feeder logged as started, as "1 2 ".
velt_started_channels() {
  grep -hs 'Starting virtual camera #' "$1"/Dromel*.log | sed 's/.*#\([0-9]\).*/\1/' | sort -u | tr '\n' ' '
}
