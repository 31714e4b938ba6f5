#!/usr/bin/env bash
# register.sh register|unregister DLL...: regsvr32 for each DLL in the test prefix;
# $REGSVR32 names another regsvr32 (the 32-bit one of syswow64 for x86 DLLs).
set -uo pipefail
action=$1; shift
flags=(/s); [ "$action" = unregister ] && flags=(/s /u)
# x86 modules (CHECK_X86=1) need a machine that runs 32-bit code.
if [ "${CHECK_X86:-}" = 1 ] && ! bash "$(dirname "$0")/../../scripts/x86-check"; then
  echo "skipped"; exit 77
fi
rc=0
for dll in "$@"; do
  # Modules of another build tree may not be built: then nothing is done.
  [ -f "$dll" ] || { echo "$dll is not built: skipped"; exit 77; }
  if ! "$WINE_RUN" "${REGSVR32:-regsvr32}" "${flags[@]}" "$dll"; then
    echo "regsvr32 ${flags[*]} $dll failed" >&2
    rc=1
  fi
done
exit $rc
