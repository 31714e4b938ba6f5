#!/usr/bin/env bash
# register.sh register|unregister DLL...: regsvr32 for the DLLs in the test prefix;
# $REGSVR32 names the regsvr32; without it each DLL gets its architecture's
# (the 32-bit one of syswow64 for x86 DLLs). One regsvr32 takes all DLLs of
# an architecture: each Windows program start costs seconds, in the x86 VM
# minutes.
set -uo pipefail
. "$(dirname "$0")/../../scripts/lib/velt.sh"
action=$1; shift
flags=(/s); [ "$action" = unregister ] && flags=(/s /u)
# x86 modules (CHECK_X86=1) need a machine that runs 32-bit code.
if [ "${CHECK_X86:-}" = 1 ] && ! bash "$(dirname "$0")/../../scripts/x86-check"; then
  echo "skipped"; exit 77
fi
x64=() x86=()
for dll in "$@"; do
  # Modules of another build tree may not be built: then nothing is done.
  [ -f "$dll" ] || { echo "$dll is not built: skipped"; exit 77; }
  if velt_x86_image "$dll"; then x86+=("$dll"); else x64+=("$dll"); fi
done
rc=0
regsvr32() { # regsvr32 TOOL DLL...
  local tool=${REGSVR32:-$1}; shift
  [ $# -gt 0 ] || return 0
  if ! "$WINE_RUN" "$tool" "${flags[@]}" "$@"; then
    echo "$tool ${flags[*]} failed for one of: $*" >&2
    rc=1
  fi
}
regsvr32 regsvr32 "${x64[@]}"
regsvr32 'C:\windows\syswow64\regsvr32.exe' "${x86[@]}"
exit $rc
