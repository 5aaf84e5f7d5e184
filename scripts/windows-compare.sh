#!/usr/bin/env bash
# Runs the Linux and the Windows quorvelcompiler on the same sample kit and the
# same configuration and checks that both produce the same device image.
#
# Allowed differences, and nothing else:
#   - text outputs (console, customisation listing, "boot5502.bin", the
#     information text at the end of "boot5500.bin") have CR LF line ends on
#     Windows (every line feed, none missing) and LF on Linux;
#   - the version text in those outputs: " (Windows Win32 Version)" against
#     " (Linux Version)";
#   - warning 20 ("Used Glossant is limited") is shown by the Linux build only;
#   - the time stamp line of the information text (two runs, two times).
# Every other file of the target directory must be byte-identical, and
# "boot5500.bin" must start with the exact bytes of the kit's LNG-0.bin.
# The sample kits built by the Linux and by the Windows quorvel-langkit must
# be byte-identical too.
#
# Usage: scripts/windows-compare.sh LINUX-BUILD WINDOWS-BUILD
# Both builds must have bin/quorvelcompiler[.exe] and sample-kit/ built.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(realpath "${1:?usage: windows-compare.sh LINUX-BUILD WINDOWS-BUILD}")
windows=$(realpath "${2:?usage: windows-compare.sh LINUX-BUILD WINDOWS-BUILD}")
export WINEPREFIX="$windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work="$windows/compare"
rm -rf "$work"
mkdir -p "$work"
kit="$linux/sample-kit"
config="$root/examples/example.cfg"

passed=0
failed=0
pass() { passed=$((passed + 1)); printf 'ok:   %s\n' "$*"; }
fail() { failed=$((failed + 1)); printf 'FAIL: %s\n' "$*"; }

# Windows text with its CR LF turned into LF and the version text made the
# Linux one; fails (status 1) when a line feed comes without its CR.
windows_text_as_linux() {
    python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
if data.count(b'\n') != data.count(b'\r\n'):
    sys.exit(1)
sys.stdout.buffer.write(data.replace(b'\r\n', b'\n').replace(b' (Windows Win32 Version)', b' (Linux Version)'))
EOF
}

# The console text of a Linux run without warning 20, which only the Linux
# build shows.
without_warning_20() {
    python3 -c '
import sys
data = sys.stdin.buffer.read()
warning = b"\n  !!!! Warning !!!!\n   *** Used Glossant is limited *** \n  WC:20\n"
sys.stdout.buffer.write(data.replace(warning, b""))
'
}

# The calendar time "Www Mmm dd hh:mm:ss yyyy" in the information text.
without_time_stamp() {
    sed -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<time stamp>/'
}

# check_text NAME LINUX-FILE WINDOWS-FILE [FILTER]
check_text() {
    local name=$1 lin=$2 win=$3 filter=${4:-cat}
    if ! windows_text_as_linux "$win" >"$work/win.txt"; then
        fail "$name: the Windows text has a line feed without CR"
        return
    fi
    if ! $filter <"$lin" >"$work/linux-filtered.txt" || ! $filter <"$work/win.txt" >"$work/windows-filtered.txt"; then
        fail "$name: $filter failed"
        return
    fi
    if diff "$work/linux-filtered.txt" "$work/windows-filtered.txt" >"$work/diff.txt"; then
        pass "$name: same text (CR LF on Windows)"
    else
        fail "$name: texts differ beyond CR LF and version text:"
        head -20 "$work/diff.txt"
    fi
}

[[ -x $linux/bin/quorvelcompiler ]] || { echo "windows-compare: $linux/bin/quorvelcompiler missing" >&2; exit 1; }
[[ -f $windows/bin/quorvelcompiler.exe ]] || { echo "windows-compare: $windows/bin/quorvelcompiler.exe missing" >&2; exit 1; }
[[ -f $kit/LNG-0.bin ]] || { echo "windows-compare: sample kit $kit missing" >&2; exit 1; }
"$root/scripts/windows-wine.sh" cmd /c exit

# The language kits of both builders.
if [[ -d $windows/sample-kit ]] && diff -r "$kit" "$windows/sample-kit" >"$work/kit-diff.txt"; then
    pass "sample kit: Linux and Windows quorvel-langkit write the same files"
else
    fail "sample kit: Linux and Windows quorvel-langkit differ:"
    head -20 "$work/kit-diff.txt"
fi

# run_both NAME ARGS... : runs both compilers in $work/NAME/{linux,windows}
# with "-s SD -u listing.txt" and compares everything they wrote.
run_both() {
    local name=$1
    shift
    local l="$work/$name/linux" w="$work/$name/windows"
    mkdir -p "$l/SD" "$w/SD"
    (cd "$l" && "$linux/bin/quorvelcompiler" "$@" -s SD -u listing.txt >out.txt 2>err.txt </dev/null)
    local ls=$?
    (cd "$w" && wine "$windows/bin/quorvelcompiler.exe" "$@" -s SD -u listing.txt >out.txt 2>err.txt </dev/null)
    local ws=$?
    if [[ $ls == 0 && $ws == 0 ]]; then
        pass "$name: both runs end with status 0"
    else
        fail "$name: exit status Linux $ls, Windows $ws"
        tail -5 "$l/out.txt" "$w/out.txt"
        return
    fi
    check_text "$name: standard output" "$l/out.txt" "$w/out.txt" without_warning_20
    check_text "$name: standard error" "$l/err.txt" "$w/err.txt"
    check_text "$name: customisation listing" "$l/listing.txt" "$w/listing.txt"

    local lfiles wfiles
    lfiles=$(cd "$l/SD" && ls)
    wfiles=$(cd "$w/SD" && ls)
    if [[ $lfiles == "$wfiles" ]]; then
        pass "$name: same $(wc -w <<<"$lfiles") files in the target directory"
    else
        fail "$name: different files in the target directory: $(echo $lfiles) / $(echo $wfiles)"
    fi
    local f binary_ok=1
    for f in $lfiles; do
        case $f in
        boot5502.bin) check_text "$name: word list $f" "$l/SD/$f" "$w/SD/$f" ;;
        boot5500.bin)
            local size
            size=$(stat -c %s "$kit/LNG-0.bin")
            if cmp -s -n "$size" "$kit/LNG-0.bin" "$l/SD/$f" && cmp -s -n "$size" "$kit/LNG-0.bin" "$w/SD/$f"; then
                pass "$name: $f starts with the bytes of LNG-0.bin on both"
            else
                fail "$name: $f does not start with the bytes of LNG-0.bin"
            fi
            tail -c +$((size + 1)) "$l/SD/$f" >"$work/info-linux.txt"
            tail -c +$((size + 1)) "$w/SD/$f" >"$work/info-windows.txt"
            check_text "$name: information text of $f" "$work/info-linux.txt" "$work/info-windows.txt" \
                without_time_stamp
            ;;
        *)
            if ! cmp "$l/SD/$f" "$w/SD/$f"; then
                fail "$name: $f differs"
                binary_ok=0
            fi
            ;;
        esac
    done
    ((binary_ok)) && pass "$name: every other file is byte-identical"
}

run_both default -d "$kit/" -c "$config"
run_both options -d "$kit/" -c "$config" -z 5 -o -n
run_both listing-only -d "$kit/"

printf '%d passed, %d failed\n' "$passed" "$failed"
((failed == 0))
