#!/usr/bin/env bash
# The real program on a real X server (Xvfb, with openbox as window manager), talking to the
# simulated device: a user's clicks send parameters, start an examination and ask for the
# detailed results; then the window is closed and must leave opcje.opt behind.
#
#   examination.sh PROGRAM SIMULATOR ARTIFACT_FOLDER
#
# The program keeps opcje.opt and ports/ beside its executable, so it runs as a copy in a
# private folder. Screenshots go to ARTIFACT_FOLDER. Exit 77 (skipped) without an X toolset.
set -euo pipefail

program=$1
simulator=$2
artifacts=$3
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb openbox xdotool import convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing (./test installs it)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolin-system-XXXXXX")
app="$work/app" # the program's own folder: only what the program and the device put there
mkdir "$app"
xvfb_pid="" wm_pid="" sim_pid="" program_pid=""

stop() {
    local pid=$1
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
finish() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "---- program output"
        cat "$work/program.out" 2>/dev/null || true
        echo "---- simulator output"
        cat "$work/sim.out" 2>/dev/null || true
        echo "---- bytes the device received"
        cat "$work/received.log" 2>/dev/null || true
    fi
    stop "$program_pid"
    stop "$sim_pid"
    stop "$wm_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits until the command succeeds, at most $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 20))
    while ! "$@" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.05
    done
}

# The bytes the device received so far, as "0x00 0x02 ...".
received() {
    awk '{ printf "%s%s", sep, $2; sep = " " }' "$work/received.log"
}
received_is() { [ "$(received)" = "$1" ]; }

# ---- X server and window manager
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.out")"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
openbox >"$work/openbox.out" 2>&1 &
wm_pid=$!

# ---- The device
"$simulator" --port COM1 --dir "$app" --speed 0 --seed 11 --log "$work/received.log" \
    >"$work/sim.out" 2>&1 &
sim_pid=$!
wait_for 20 test -s "$work/sim.out" || fail "the simulator did not start"
[ -L "$app/ports/COM1" ] || fail "the simulator did not link ports/COM1"

# ---- The program, as a user installed it: a copy with a saved port choice beside it
cp "$program" "$app/tarvolin"
printf 'COM1' >"$app/opcje.opt"
mkdir -m 0700 "$work/runtime"
(
    cd "$app"
    # The X server's platform, whatever the test run set for the offscreen tests.
    export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" exec ./tarvolin
) >"$work/program.out" 2>&1 &
program_pid=$!

window=""
find_window() {
    window=$(xdotool search --onlyvisible --name '^Tarvolin' | head -n1)
    [ -n "$window" ]
}
wait_for 30 find_window || fail "no window appeared"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5 # let the window manager settle the frame

# The client area is 762 x 414 below the menu bar; positions there are the layout's own.
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 762 ] || fail "window width $WIDTH, expected 762"
menu=$((HEIGHT - 414))
{ [ "$menu" -gt 0 ] && [ "$menu" -lt 60 ]; } || fail "window height $HEIGHT leaves no room for a menu"

click() { # x y in the client area
    xdotool mousemove --window "$window" "$1" $(($2 + menu)) click 1
}
pixel() { # x y in the client area of a screenshot
    convert "$3" -format "%[hex:p{$1,$(($2 + menu))}]" info: | cut -c1-6
}

# Control panel at (128, 0): PRZEŚLIJ PARAMETRY (464, 16, 153 x 25), START (464, 48).
# Button column at (8, 0): WYNIKI SZCZEGÓŁOWE (8, 64, 97 x 41).
click $((128 + 464 + 76)) $((16 + 12))
wait_for 10 received_is "0x83 0xA3 0xC0" || fail "send parameters: received $(received)"

click $((128 + 464 + 76)) $((48 + 12))
wait_for 10 received_is "0x83 0xA3 0xC0 0x00 0x02" || fail "START: received $(received)"

# The summary rows' grey bars appear in "Wyniki" (168, 8 on the control panel); the bar of
# "Reakcje poprawne" is at (9, 87) in it, 245 x 13.
shot="$artifacts/system-summary.png"
summary_shown() {
    import -window "$window" "$shot" &&
        [ "$(pixel $((128 + 168 + 9 + 3)) $((8 + 87 + 6)) "$shot")" = "D7D7D7" ]
}
wait_for 20 summary_shown || fail "no summary on screen (see $shot)"

# The summary enabled the detailed-results button: pressing it asks the device.
click $((8 + 48)) $((64 + 20))
wait_for 10 received_is "0x83 0xA3 0xC0 0x00 0x02 0xE1" || fail "details: received $(received)"
sleep 4 # the request's own pause, then the reply
import -window "$window" "$artifacts/system-details.png"

# ---- Close as a user does; the program saves its port choice on the way out.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
wait_for 20 bash -c "! kill -0 $program_pid" || fail "the window did not close"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with $status"
[ "$(od -An -c "$app/opcje.opt" | tr -s ' ')" = " C O M 1 \r \n" ] ||
    fail "opcje.opt holds: $(od -An -c "$app/opcje.opt")"
# opcje.opt is the only file the program writes.
left=$(cd "$app" && find . -mindepth 1 -maxdepth 1 -printf '%f ' | tr ' ' '\n' | sort | xargs)
[ "$left" = "opcje.opt ports tarvolin" ] || fail "the program's folder holds: $left"
echo "PASS: parameters, START, summary on screen, details request, opcje.opt saved"
