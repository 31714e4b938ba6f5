#!/usr/bin/env bash
# regdiff.sh BEFORE.reg AFTER.reg: what differs between two registry exports
# (regedit /E, UTF-16), value by value with its key. Prints "+" lines (only
# after) and "-" lines (only before); exits 1 when there are any.
#
# Left out as Wine's own noise, rewritten whenever its desktop process starts
# or ends: the display adapter's keys under Control\Video (a new GUID each
# start), the "DriverDateData" time stamps of its device entries, and
# HKCU\Software\Wine\Temporary System Parameters (there while a desktop runs).
set -uo pipefail

noise='^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\|	"DriverDateData"=|^\[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters'

# One line per key and one per value ("[key]<TAB>value"), continuation lines
# of long hex values joined, sorted.
flatten() {
  iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' | awk '
    /^Windows Registry Editor|^REGEDIT/ { next }
    /^\[/ { key = $0; print key; next }
    /^$/ { next }
    { line = (held ? held : "") (held ? substr($0, match($0, /[^ ]/)) : $0)
      if (line ~ /\\$/ && line !~ /"$/) { held = substr(line, 1, length(line) - 1); next }
      held = ""; print key "\t" line }' | grep -Ev "$noise" | LC_ALL=C sort
}

flatten "$1" >"$1.lines" || exit 2
flatten "$2" >"$2.lines" || exit 2
LC_ALL=C comm -13 "$1.lines" "$2.lines" | sed 's/^/+ /' >"$2.diff"
LC_ALL=C comm -23 "$1.lines" "$2.lines" | sed 's/^/- /' >>"$2.diff"
cat "$2.diff"
[ ! -s "$2.diff" ]
