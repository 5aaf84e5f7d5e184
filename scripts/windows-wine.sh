#!/usr/bin/env bash
# Runs a Windows console program under wine the way ctest needs it: quiet
# (no wine debug output, no mono/gecko installers, no display), with the
# program's own exit status. The CR of the program's text-mode standard output
# is removed so that ctest and gtest_discover_tests read plain lines.
# WINEPREFIX comes from the caller (the tool chain file sets the build tree's).
#
# wine's background processes (wineserver, services.exe, ...) are started by
# the first program of a session and keep that program's open files: started
# from a test, they would hold ctest's output pipe open and ctest would wait
# for them forever. So they are started here first, with no inherited files,
# under a lock so that parallel tests start them once. They keep running
# after the program: "windows-wine.sh --stop" ends them (scripts/windows-ci.sh
# does so at its end).
#
#   windows-wine.sh PROGRAM.exe ARGS...   run a program
#   windows-wine.sh --stop                end this prefix's wine session
set -o pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the build tree}"

if [[ ${1-} == --stop ]]; then
    wineserver -k 2>/dev/null
    exit 0
fi

{
    flock 9
    if ! wineserver -k0 2>/dev/null; then
        wineserver -p 60 </dev/null >/dev/null 2>&1 9>&-
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
} 9>"$WINEPREFIX/.qv-session.lock"

wine "$@" | sed 's/\r$//'
