#!/usr/bin/env bash
# The setup program as a user or a managed machine runs it, in a Wine prefix
# of its own:
#
#   install.sh lifecycle       install, use, install again, uninstall, and
#                              nothing of ours left in the registry or on disk
#   install.sh lifecycle_x86   where 32-bit programs run (the x86 VM): install,
#                              the 32-bit cameras and the x86 Media Foundation
#                              source registered, a 32-bit client's frames,
#                              uninstall, and the 32-bit cameras gone
#   install.sh failed_registration
#                              a module that cannot register is named and
#                              the silent install ends with exit code 3
#
# Environment: WINE_RUN, SETUP (the setup program), CAMGRAB and CAMGRAB_X86
# (64- and 32-bit clients), FEED (pattern_feed.exe), SERVICE_CHECK (the
# service tests' program, whose InstalledService cases check the installed
# block service), MF_CLIENT (a Media Foundation client of a registered
# channel), REGDIFF (regdiff.exe, the registry comparison), VERDICT
# (verdict.exe) and RELAUNCH (relaunch.exe) for lib.sh, KEEPALIVE
# (wine_keepalive.exe), WORK (a folder of its own), REQUIRE_X86=1 (fail where
# the 32-bit client cannot start, instead of leaving its checks out).
set -uo pipefail
. "$(dirname "$0")/../e2e/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -f "$SETUP" ]; then
  echo "SKIPPED: no setup program at $SETUP (bash scripts/package builds it)"
  exit 77
fi

# A prefix an earlier run left running (or, in the x86 VM, mounted) goes first.
"$WINE_RUN" --remove "$WORK/wineprefix"
rm -rf "$WORK"; mkdir -p "$WORK"
export VELT_WINEPREFIX=$WORK/wineprefix
# The Start-menu shortcut must not become a menu entry of the Linux desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix is held warm for the whole case: otherwise every one of its
# few dozen programs starts Wine's system processes anew, which takes a
# minute each in the x86 VM.
"$WINE_RUN" --setup "$VELT_WINEPREFIX" ${KEEPALIVE:+"$KEEPALIVE"} || { echo "FAIL: no Wine prefix"; exit 1; }
trap 'velt_stop_all; "$WINE_RUN" --stop "$VELT_WINEPREFIX"' EXIT

DRIVE_C=$VELT_WINEPREFIX/drive_c
INSTDIR="$DRIVE_C/Program Files/Velt"
SHORTCUTS="$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/Velt"
VELT_ID=$here/../../scripts/velt-id
CLSID_CAMERA1=$("$VELT_ID" TamselChannel1)
CLSID_RENDERER=$("$VELT_ID" SharedMemRenderer)
CLSID_PATTERN=$("$VELT_ID" PatternCamera)

# run NAME PROGRAM ARGS...: runs to the end, output in $WORK/NAME.out/.err.
run() {
  local name=$1; shift
  "$WINE_RUN" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
}

# Programs of the prefix that still run, but Wine's own and the keep-alive
# program (Wine shows a program's Windows command line as its own).
programs_left() {
  local p line
  for p in $(pgrep -f '\.exe'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$VELT_WINEPREFIX" || continue
    line=$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")
    case "$line" in
      *'\system32\'* | *start.exe* | *"$(basename "${KEEPALIVE:-none}")"* | *wine-run* | '') ;;
      *) echo "$line" ;;
    esac
  done
}

# Waits until every program we started in the prefix has ended (the
# uninstaller runs from a copy of itself that outlives the program we started).
# In the x86 VM the uninstaller takes a minute and more per 32-bit module it
# unregisters: it was still at channel 7 after 300 s.
settle() {
  local limit=300; in_vm && limit=1800
  local deadline=$((SECONDS + limit))
  while [ -n "$(programs_left)" ] && [ $SECONDS -lt $deadline ]; do sleep 1; done
  programs_left | sed 's/^/  still running: /'
}

# The uninstaller's copy of itself leaves its folder to be removed when the
# system next starts (PendingFileRenameOperations): the prefix starts again,
# as the user's machine would, before what is left is looked at.
restart_prefix() {
  "$WINE_RUN" --stop "$VELT_WINEPREFIX"
  "$WINE_RUN" --setup "$VELT_WINEPREFIX" ${KEEPALIVE:+"$KEEPALIVE"}
}

# devices NAME CLIENT: the "Velt Virtual camera N" names CLIENT lists, sorted.
devices() {
  run "$1" "$2" --list
  grep -o 'Velt Virtual camera [0-9]' "$WORK/$1.out" | sort -u
}
eight_cameras() { for n in 1 2 3 4 5 6 7 8; do echo "Velt Virtual camera $n"; done; }

# export_registry NAME: HKLM and HKCU as regedit exports them; export_hklm
# NAME: HKLM alone.
export_hklm() { run "reg-$1-hklm" regedit /E "$(velt_winpath "$WORK/$1-hklm.reg")" HKEY_LOCAL_MACHINE; }
export_registry() {
  export_hklm "$1" && run "reg-$1-hkcu" regedit /E "$(velt_winpath "$WORK/$1-hkcu.reg")" HKEY_CURRENT_USER
}

# registry_as_before ROOT: the export of ROOT (hklm, hkcu) after the
# uninstall against the one before the install, value by value (regdiff.exe
# prints what differs; Wine's own rewrites are left out there).
registry_as_before() {
  "$WINE_RUN" "$REGDIFF" "$(velt_winpath "$WORK/before-$1.reg")" "$(velt_winpath "$WORK/after-$1.reg")" </dev/null
}

# server_of CLSID: the module registered for CLSID (64-bit view), or nothing.
server_of() {
  run "query" reg query "HKLM\\Software\\Classes\\CLSID\\$1\\InprocServer32" /ve
  sed -n 's/.*REG_SZ *//p' "$WORK/query.out" | tr -d '\r'
}

setup_log() { echo "  --- install.log"; sed 's/^/  /' "$INSTDIR/install.log" 2>/dev/null; }

SERVICE_KEY='HKLM\System\CurrentControlSet\Services\VeltBlocks'
# service_value NAME: a value of the block service's key, or nothing.
service_value() {
  run "service-$1" reg query "$SERVICE_KEY" /v "$1" || return 0
  sed -n "s/.*$1 *REG_[A-Z_]* *//p" "$WORK/service-$1.out" | tr -d '\r'
}

# mf_classes NAME: how many classes the HKLM export NAME registers from the
# installed Media Foundation module (x64).
mf_classes() {
  iconv -f UTF-16 -t UTF-8 "$WORK/$1-hklm.reg" | tr -d '\r' |
    grep -c '^@="C:\\\\Program Files\\\\Velt\\\\x64\\\\VeltMFCamera.dll"$'
}

# x86_classes NAME: each class the HKLM export NAME registers for 32-bit
# programs (the Wow6432Node view) from the install folder's x86 modules, as
# "CLSID MODULE" lines, e.g. "{0187144B-...} x86\ch1\Tamsel.dll".
x86_classes() {
  iconv -f UTF-16 -t UTF-8 "$WORK/$1-hklm.reg" | tr -d '\r' | awk '
    /^\[/ {
      n = split($0, key, "\\")
      clsid = (n >= 4 && tolower(key[n - 3]) == "wow6432node" && tolower(key[n - 2]) == "clsid" &&
               tolower(key[n]) == "inprocserver32]") ? toupper(key[n - 1]) : ""
      next
    }
    clsid != "" && /^@="C:\\\\Program Files\\\\Velt\\\\x86\\\\/ {
      module = substr($0, 4, length($0) - 4)
      gsub(/\\\\/, "\\", module)
      sub(/^C:\\Program Files\\Velt\\/, "", module)
      print clsid, module
    }' | LC_ALL=C sort
}

# x86_classes_expected CLASS MODULE: the lines x86_classes gives for the eight
# channels' CLASS (a velt-id name without the channel number) from MODULE
# (CH stands for the channel's folder).
x86_classes_expected() {
  local n
  for n in 1 2 3 4 5 6 7 8; do
    echo "$("$VELT_ID" "$1$n") x86\\${2/CH/ch$n}"
  done | LC_ALL=C sort
}

# Whether this Wine runs 32-bit programs at all (WoW64).
x86=0
if run probe-x86 "$CAMGRAB_X86" --list; then
  x86=1
else
  echo "NOTE: 32-bit programs do not start in this Wine (no WoW64): the x86 checks are left out"
  sed 's/^/  /' "$WORK/probe-x86.err" | tail -n 3
  # The x86 VM's run of the lifecycle exists for those checks.
  [ "${REQUIRE_X86:-}" = 1 ] && { echo "FAIL: the 32-bit client must start here"; exit 1; }
fi

case_lifecycle() {
  check "no virtual camera before the install" equals "$(devices before-x64 "$CAMGRAB")" ""
  export_registry before || { echo "FAIL: registry export"; verdict; }

  # Install with the pattern camera.
  check "silent install exit code 0" equals "$(run setup1 "$SETUP" /S /PATTERN; echo $?)" 0 || setup_log
  check "Orvane.exe, Uninstall.exe and install.log in the install folder" \
    test -f "$INSTDIR/Orvane.exe" -a -f "$INSTDIR/Uninstall.exe" -a -f "$INSTDIR/install.log"
  check "Start-menu shortcut" test -f "$SHORTCUTS/Orvane.lnk"

  # Orvane from the installed folder, with nothing but what the setup program
  # put there: plain Wine, no search path into the build machine's Qt.
  WINEPREFIX=$VELT_WINEPREFIX WINEDEBUG=-all /usr/lib/wine/wine64 "$INSTDIR/Orvane.exe" --version \
    >"$WORK/orvane.out" 2>"$WORK/orvane.err" </dev/null
  check "installed Orvane.exe --version says 1.3.2" grep -q 'Orvane 1\.3\.2' "$WORK/orvane.out" || tell orvane

  check "the 64-bit client lists the eight cameras" equals "$(devices x64 "$CAMGRAB")" "$(eight_cameras)"
  if [ $x86 = 1 ]; then
    check "the 32-bit client lists the eight cameras" equals "$(devices x86 "$CAMGRAB_X86")" "$(eight_cameras)"
  fi
  local winstdir='C:\Program Files\Velt'
  check "camera 1 registered from the install folder" equals "$(server_of "$CLSID_CAMERA1")" "$winstdir\\x64\\ch1\\Tamsel.dll"
  check "renderer registered from the install folder" equals "$(server_of "$CLSID_RENDERER")" "$winstdir\\x64\\SharedMemRenderer.dll"
  check "pattern camera registered from the install folder" equals "$(server_of "$CLSID_PATTERN")" "$winstdir\\x64\\PatternCam.dll"

  # The Media Foundation sources and the block service.
  check "vcamctl.exe and VeltMFCamera.dll (x64, x86) installed" \
    test -f "$INSTDIR/x64/vcamctl.exe" -a -f "$INSTDIR/x64/VeltMFCamera.dll" -a -f "$INSTDIR/x86/VeltMFCamera.dll"
  export_registry installed || { echo "FAIL: registry export"; verdict; }
  check "the eight Media Foundation source classes registered from the install folder" \
    equals "$(mf_classes installed)" 8
  check "block service registered from the install folder" \
    equals "$(service_value ImagePath)" "\"$winstdir\\x64\\VeltBlocks.exe\""
  check "block service starts with the system" equals "$(service_value Start)" 0x2
  run service-check "$SERVICE_CHECK" --gtest_filter='InstalledService.*'
  check "block service runs as Local Service and holds the eight blocks (size, zero header, descriptor)" \
    equals $? 0 || tell service-check
  # Wine has no MFCreateVirtualCamera: the option is not offered, the log
  # says why, and nothing is registered for it.
  check "install.log: the Windows 11 cameras are not offered, and why" \
    grep -q 'Windows 11 cameras: not offered: this system has no MFCreateVirtualCamera' "$INSTDIR/install.log" || setup_log
  check "no Windows 11 camera registration recorded" \
    bash -c "! iconv -f UTF-16 -t UTF-8 '$WORK/installed-hklm.reg' | grep -q WindowsCameras"

  # The installed pattern camera and renderer write channel 1's block (the
  # one the block service holds); the installed camera 1 delivers it.
  start feed "$FEED" --block 'Global\SharedVideo' --format 0 --seconds 40
  if wait_for feed feeding 60; then
    client c64 "Velt Virtual camera 1" --seconds 4
    [ $x86 = 1 ] && CAMGRAB=$CAMGRAB_X86 client c86 "Velt Virtual camera 1" --seconds 4
    # The installed Media Foundation source, created by class id, reads the
    # same block (the service's, which the installed renderer writes).
    run mf-client "$MF_CLIENT" 1 25
    local mf_rc=$?
    check "Media Foundation client: whole pattern frames from the block ($(tail -n 1 "$WORK/mf-client.out"))" \
      equals "$mf_rc" 0 || tell mf-client
    finish c64; check "64-bit client exit code 0" equals $? 0 || tell c64
    check "64-bit client: frames advance ($(value c64 advanced))" at_least c64 advanced 40
    check "64-bit client: no foreign frames" equals "$(value c64 other)" 0
    if [ $x86 = 1 ]; then
      finish c86; check "32-bit client exit code 0" equals $? 0 || tell c86
      check "32-bit client: frames advance ($(value c86 advanced))" at_least c86 advanced 40
    fi
  else
    failures=$((failures + 1)); tell feed
  fi
  velt_stop_all

  # User data, as the feeder leaves it: the settings file and its logs.
  local appdata; appdata=$(echo "$DRIVE_C"/users/*/AppData/Roaming)
  mkdir -p "$appdata/Velt/logs"
  echo "[Options]" >"$appdata/Velt/Pellora.ini"

  # Over a newer version: refused, nothing changed. Over an older one (and
  # the same, a repair): installed, the pattern camera kept without /PATTERN.
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velt'
  run newer reg add "$key" /v DisplayVersion /d 9.0.0 /f
  check "over a newer version: exit code 4" equals "$(run setup-newer "$SETUP" /S; echo $?)" 4
  check "over a newer version: the installed files stay" test -f "$INSTDIR/x64/ch1/Tamsel.dll"
  run older reg add "$key" /v DisplayVersion /d 1.2.9 /f
  check "over an older version, /MFCAMERAS=0: exit code 0" equals "$(run setup2 "$SETUP" /S /MFCAMERAS=0; echo $?)" 0 || setup_log
  check "over an older version: the previous one uninstalled first" grep -q "Removing Velt 1.2.9 .*ended with 0" "$INSTDIR/install.log"
  check "again over the same version: exit code 0" equals "$(run setup3 "$SETUP" /S; echo $?)" 0 || setup_log
  check "after the second install: eight cameras" equals "$(devices again "$CAMGRAB")" "$(eight_cameras)"
  check "after the second install: pattern camera kept" equals "$(server_of "$CLSID_PATTERN")" "$winstdir\\x64\\PatternCam.dll"
  run service-check2 "$SERVICE_CHECK" --gtest_filter='InstalledService.*'
  check "after the second install: the block service runs again with its eight blocks" equals $? 0 || tell service-check2
  check "the uninstall entry names version 1.3.2" \
    run uninst-key reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velt' /v DisplayVersion
  grep -q '1\.3\.2' "$WORK/uninst-key.out" || { echo "FAIL: DisplayVersion"; failures=$((failures + 1)); }

  # Silent uninstall.
  check "silent uninstall exit code 0" equals "$(run uninstall "$INSTDIR/Uninstall.exe" /S; echo $?)" 0
  settle
  restart_prefix
  check "no virtual camera after the uninstall" equals "$(devices after-x64 "$CAMGRAB")" ""
  if [ $x86 = 1 ]; then
    check "no virtual camera for 32-bit clients after the uninstall" equals "$(devices after-x86 "$CAMGRAB_X86")" ""
  fi
  check "no block service left" equals "$(service_value ImagePath)" ""
  check "no install folder left" test ! -e "$INSTDIR"
  [ -e "$INSTDIR" ] && find "$INSTDIR" | sed 's/^/  left: /'
  check "no Start-menu folder left" test ! -e "$SHORTCUTS"
  check "the user's settings and logs stay" test -f "$appdata/Velt/Pellora.ini" -a -d "$appdata/Velt/logs"

  export_registry after || { echo "FAIL: registry export"; verdict; }
  echo "registry, HKLM: before install against after uninstall"
  check "HKLM as before" registry_as_before hklm
  echo "registry, HKCU: before install against after uninstall"
  check "HKCU as before" registry_as_before hkcu
}

# The x86 half of the install where 32-bit programs run (the x86 VM, where each
# program takes up to a minute): one install and one uninstall, seen by a
# 32-bit client and in the 32-bit view of the registry. The upgrade and repair
# paths are the lifecycle's, on the host.
case_lifecycle_x86() {
  [ $x86 = 1 ] || { echo "SKIPPED: 32-bit programs do not start in this Wine"; exit 77; }
  check "no virtual camera for 32-bit clients before the install" \
    equals "$(grep -o 'Velt Virtual camera [0-9]' "$WORK/probe-x86.out" | sort -u)" ""
  check "silent install exit code 0" equals "$(run setup1 "$SETUP" /S /PATTERN; echo $?)" 0 || setup_log
  check "the 32-bit client lists the eight cameras" equals "$(devices x86 "$CAMGRAB_X86")" "$(eight_cameras)"
  export_hklm installed || { echo "FAIL: registry export"; verdict; }
  local page; page=$("$VELT_ID" TamselPropertyPage)
  check "each 32-bit camera registered for 32-bit programs from its channel's x86 module" \
    equals "$(x86_classes installed | grep 'Tamsel\.dll$' | grep -vF "$page")" "$(x86_classes_expected TamselChannel 'CH\Tamsel.dll')"
  check "the cameras' property page registered for 32-bit programs from an x86 camera module" \
    equals "$(x86_classes installed | grep -F "$page" | sed 's/\\ch[1-8]\\/\\chN\\/')" "$page x86\\chN\\Tamsel.dll"
  check "the eight x86 Media Foundation source classes registered for 32-bit programs" \
    equals "$(x86_classes installed | grep 'VeltMFCamera\.dll$')" "$(x86_classes_expected VeltMFCameraChannel VeltMFCamera.dll)" ||
    setup_log

  # The installed pattern camera and renderer write channel 1's block; the
  # installed x86 camera 1 delivers it to a 32-bit client. In the VM the
  # client takes a few frames a second, and its start may take a minute.
  local seconds=4 least=40; in_vm && seconds=20 least=10
  start feed "$FEED" --block 'Global\SharedVideo' --format 0 --seconds 900
  if wait_for feed feeding 120; then
    CAMGRAB=$CAMGRAB_X86 client c86 "Velt Virtual camera 1" --seconds $seconds
    finish c86; check "32-bit client exit code 0" equals $? 0 || tell c86
    check "32-bit client: frames advance ($(value c86 advanced))" at_least c86 advanced $least
    check "32-bit client: no foreign frames" equals "$(value c86 other)" 0
  else
    failures=$((failures + 1)); tell feed
  fi
  velt_stop_all

  check "silent uninstall exit code 0" equals "$(run uninstall "$INSTDIR/Uninstall.exe" /S; echo $?)" 0
  settle
  check "no virtual camera for 32-bit clients after the uninstall" equals "$(devices after-x86 "$CAMGRAB_X86")" ""
  export_hklm after || { echo "FAIL: registry export"; verdict; }
  check "nothing registered for 32-bit programs from the x86 modules after the uninstall" \
    equals "$(x86_classes after)" ""
  x86_classes after | sed 's/^/  left: /'
}

case_failed_registration() {
  # Without Wine's quartz the filter mapper is missing, so no DirectShow
  # module can register: every failure is named, the exit code says so.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;quartz=d" run setup "$SETUP" /S
  local rc=$?
  check "silent install with failing registrations exit code 3 ($rc)" equals "$rc" 3
  check "install.log names camera 1's failure" grep -q 'FAILED: Registered .*x64\\ch1\\Tamsel.dll: regsvr32 exit code' "$INSTDIR/install.log"
  check "install.log counts the failures" grep -q 'module(s) could not be registered' "$INSTDIR/install.log"
  setup_log
  run uninstall "$INSTDIR/Uninstall.exe" /S
  settle
  check "uninstalled afterwards" test ! -e "$INSTDIR"
}

"case_$1"
verdict
