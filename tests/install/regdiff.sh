#!/usr/bin/env bash
# regdiff.sh BEFORE.reg AFTER.reg: what differs between two registry exports
# (regedit /E, UTF-16), value by value with its key. Prints "+" lines (only
# after) and "-" lines (only before); exits 1 when there are any.
#
# Left out as Wine's own noise, rewritten whenever its desktop process starts
# or ends: the display adapter's keys under Control\Video (a new GUID each
# start), the "DriverDateData" time stamps of its device entries, and
# HKCU\Software\Wine\Temporary System Parameters (there while a desktop runs).
# Also the volatile keys of a Wine session, gone when its wineserver ends and
# made again only once a desktop starts (a prefix with a service of ours
# installed ends and starts sessions at other moments): the video device map,
# the current hardware profile's video keys, the display adapter and monitor
# device interfaces, the names (default values) of the display adapter and
# monitor device classes, and the service manager's session counter.
set -uo pipefail

noise='^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\|	"DriverDateData"=|^\[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters'
session='^\[HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO\]|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\]|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\System(\]|\\CurrentControlSet(\]|\\Control(\]|\\Video)))|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceClasses\\\{(1CA05180-A699-450A-9A0C-DE4FBE3DDD89|5B45201D-F2F2-4F3B-85BB-30FF1F953599|E6F07B5F-EE97-4A90-B076-33F57BF4EAA7)\}|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent\]|^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\\{(4D36E968|4D36E96E)-E325-11CE-BFC1-08002BE10318\}\]	@='
noise="$noise|$session"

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
