#!/usr/bin/env bash
# register.sh register|unregister DLL...: regsvr32 for each DLL in the test prefix.
set -uo pipefail
action=$1; shift
flags=(/s); [ "$action" = unregister ] && flags=(/s /u)
rc=0
for dll in "$@"; do
  if ! "$WINE_RUN" regsvr32 "${flags[@]}" "$dll"; then
    echo "regsvr32 ${flags[*]} $dll failed" >&2
    rc=1
  fi
done
exit $rc
