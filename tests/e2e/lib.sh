# Helpers of the test scripts (end-to-end, clients, install) over
# scripts/lib/velt.sh, which holds what the demo and the benchmark share with
# them (Windows paths, result fields, starting and stopping processes): here
# processes known by name with their outputs in $WORK, checks and their
# count, and decisions by the verdict tool. Needs: WINE_RUN, VELT_WINEPREFIX,
# CAMGRAB, WORK; VERDICT (verdict.exe) for decide and at_least; RELAUNCH
# (relaunch.exe), whose policies say when a client or a verdict is started
# once more (without it, never).

VELT_WINE_RUN=$WINE_RUN
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/velt.sh"

failures=0

# In the x86 VM (scripts/x86vm), where every program runs several times slower.
in_vm() { [ "${VELT_X86VM:-}" = 1 ]; }

# start NAME PROGRAM ARGS...: runs PROGRAM in the background with its output in
# $WORK/NAME.out and $WORK/NAME.err; the wine-run process id is NAME's pid.
start() {
  local name=$1; shift
  velt_spawn "$WORK/$name.out" "$WORK/$name.err" "$WINE_RUN" "$@"
  eval "pid_$name=$velt_pid"
}

pid_of() { eval "echo \${pid_$1}"; }

# client NAME DEVICE ARGS...: a camgrab process on DEVICE with a frame log.
declare -A client_args
client() {
  local name=$1 device=$2; shift 2
  client_args[$name]=$(printf '%q ' "$device" "$@")
  start "$name" "$CAMGRAB" --device "$device" --log "$(velt_winpath "$WORK/$name.csv")" \
    --out "$(velt_winpath "$WORK")" --name "$name" "$@"
}

# wait_for NAME TEXT [SECONDS]: until NAME's output holds TEXT.
wait_for() {
  local name=$1 text=$2 limit=${3:-60}
  velt_wait_output "$WORK/$name.out" "$text" "$limit" && return 0
  echo "FAIL: $name did not print \"$text\" within $limit s"; cat "$WORK/$name.err" 2>/dev/null
  return 1
}

# running NAME...: waits (up to 180 s in all, 600 s in the x86 VM) until each
# client's graph runs.
# With dozens of processes starting at once on a busy machine, Wine now and
# then fails to create one without a word: a client that ended before it ran
# is started once more when relaunch's client policy says so; any other end
# is kept for finish.
declare -A ended_code restarted
running() {
  local name pid rc limit=180
  in_vm && limit=600
  local deadline=$((SECONDS + limit))
  for name in "$@"; do
    until grep -qs '^running' "$WORK/$name.out" || [ $SECONDS -ge $deadline ]; do
      pid=$(pid_of "$name")
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"; rc=$?
        if velt_start_again "$WINE_RUN" "${RELAUNCH:-}" client "$((${restarted[$name]:-0} + 1))" "$rc" \
          "$WORK/$name.out" "$WORK/$name.err"; then
          echo "note: $name ended (exit $rc) before it printed anything; starting it again"
          restarted[$name]=1
          eval "client $name ${client_args[$name]}"
          continue
        fi
        ended_code[$pid]=$rc
        break
      fi
      sleep 0.2
    done
  done
}

# finish NAME: waits for NAME and returns its exit code.
finish() {
  local pid; pid=$(pid_of "$1")
  [ -n "${ended_code[$pid]:-}" ] && return "${ended_code[$pid]}"
  wait "$pid"
}

# kill_hard NAME: ends NAME's Windows process at once, as a crash would.
kill_hard() {
  local wr; wr=$(pid_of "$1")
  local child
  for child in $(ps -o pid= --ppid "$wr"); do
    case "$(ps -o comm= -p "$child")" in tail|tr) ;; *) kill -KILL "$child" 2>/dev/null ;; esac
  done
  wait "$wr" 2>/dev/null
  return 0
}

# Ends everything still running that this script started.
trap velt_stop_all EXIT

# value NAME KEY: a field of NAME's RESULT line.
value() { velt_result "$WORK/$1.out" "$2"; }

# check DESCRIPTION COMMAND...: runs a test command, counts a failure.
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; return 0; fi
  echo "FAIL: $what"
  failures=$((failures + 1))
  return 1
}

# decide RULE ARGS...: the verdict tool's rule on files of $WORK (frame logs
# NAME.csv or outputs NAME.out, named by their Unix paths) and numbers.
decide() {
  local rule=$1 arg args=(); shift
  for arg in "$@"; do
    case "$arg" in /*) args+=("$(velt_winpath "$arg")") ;; *) args+=("$arg") ;; esac
  done
  # The rule only reads files, so a run that never got to a verdict (Wine
  # now and then fails to start a process on a loaded machine) is started
  # again, as relaunch's verdict policy says.
  local attempt=1 out rc
  out=$(mktemp "$WORK/verdict.XXXXXX")
  while "$WINE_RUN" "$VERDICT" "$rule" "${args[@]}" >"$out" 2>&1; rc=$?
    velt_start_again "$WINE_RUN" "${RELAUNCH:-}" verdict "$attempt" "$rc" "$out" "$out"; do
    echo "  verdict $rule gave no verdict (exit $rc, attempt $attempt): $(cat "$out")" >&2
    attempt=$((attempt + 1))
  done
  cat "$out"
  rm -f "$out"
  return $rc
}

# tell NAME: what a process that failed said, for the log of the run.
tell() {
  echo "  --- $1: standard error, then the end of its output"
  sed 's/^/  /' "$WORK/$1.err" 2>/dev/null
  tail -n 5 "$WORK/$1.out" 2>/dev/null | sed 's/^/  /'
  return 1
}

# at_least NAME KEY LEAST: the figure KEY of NAME's result line is at least
# LEAST (a missing figure counts as 0).
at_least() { decide at-least "$WORK/$1.out" "$2" "$3"; }
equals() { [ "$1" = "$2" ]; }

report() {
  local name
  for name in "$@"; do
    printf '%-10s %s\n' "$name" "$(grep '^RESULT' "$WORK/$name.out" | cut -c8-)"
  done
}

# run_case CASE: the calling script's function case_CASE (the list of cases
# is its CMakeLists.txt's), then its verdict.
run_case() {
  if ! declare -F "case_${1:-}" >/dev/null; then
    echo "usage: $(basename "$0") $(declare -F | sed -n 's/^declare -f case_//p' | paste -sd '|')" >&2
    exit 2
  fi
  "case_$1"
  verdict
}

verdict() {
  if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed; outputs in $WORK"
    keep_vm_outputs
    exit 1
  fi
  exit 0
}

# keep_vm_outputs: in the x86 VM, whose own files end with it, a failed case's
# logs (the files under 1 MiB of $WORK) are copied into the folder it shares
# with this machine.
keep_vm_outputs() {
  in_vm && [ -n "${VELT_X86VM_CHANNEL:-}" ] || return 0
  local kept=$VELT_X86VM_CHANNEL/failed/${WORK#/}
  mkdir -p "$kept" && (cd "$WORK" && find . -type f -size -1024k -exec cp --parents {} "$kept/" \;) &&
    echo "the VM's logs of it kept in $kept"
}
