# Sourced by the scripts here: an X server (Xvfb) with openbox, the simulated device and a
# copy of the program in a private folder, and ways to click and look at the window.
#
# After `start_session PROGRAM SIMULATOR [SIMULATOR OPTIONS...]`:
#   $app      the program's folder (its opcje.opt and ports/)
#   $database the program's database (tarvolin.db in $work/data/Tarvolin/)
#   $work     everything else: logs, runtime folder
#   $window   the window's X id; $menu the menu bar's height; $program_pid
# Positions given to click and pixel are in the client area below the menu bar, as the
# window's layout gives them.

# shellcheck shell=bash

system_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

require_x_tools() {
    local tool
    for tool in Xvfb openbox xdotool import convert; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is missing (./test installs it)"
            exit 77
        fi
    done
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolin-system-XXXXXX")
app="$work/app"
database="$work/data/Tarvolin/tarvolin.db"
mkdir "$app"
xvfb_pid="" wm_pid="" sim_pid="" program_pid="" window="" menu=0

stop_process() {
    local pid=$1
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
end_session() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "---- program output"
        cat "$work/program.out" 2>/dev/null || true
        echo "---- simulator output"
        cat "$work/sim.out" 2>/dev/null || true
        echo "---- bytes the device received"
        cat "$work/received.log" 2>/dev/null || true
    fi
    stop_process "$program_pid"
    stop_process "$sim_pid"
    stop_process "$wm_pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
    exit "$status"
}
trap end_session EXIT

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

find_window() {
    window=$(xdotool search --onlyvisible --name '^Tarvolin' | head -n1)
    [ -n "$window" ]
}

start_session() {
    local program=$1 simulator=$2
    shift 2

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.out" 2>&1 &
    xvfb_pid=$!
    wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.out")"
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
    openbox >"$work/openbox.out" 2>&1 &
    wm_pid=$!

    "$simulator" --port COM1 --dir "$app" --log "$work/received.log" "$@" \
        >"$work/sim.out" 2>&1 &
    sim_pid=$!
    wait_for 20 test -s "$work/sim.out" || fail "the simulator did not start"
    [ -L "$app/ports/COM1" ] || fail "the simulator did not link ports/COM1"

    # As a user installed it: a copy with a saved port choice beside it.
    cp "$program" "$app/tarvolin"
    printf 'COM1' >"$app/opcje.opt"
    mkdir -m 0700 "$work/runtime"
    (
        cd "$app" || exit 1
        export LSAN_OPTIONS="suppressions=$system_dir/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
        # The X server's platform, whatever the test run set for the offscreen tests.
        # Its database in the session's folder, not in the user's own data folder.
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" \
            exec ./tarvolin
    ) >"$work/program.out" 2>&1 &
    program_pid=$!

    wait_for 30 find_window || fail "no window appeared"
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 0.5 # let the window manager settle the frame

    # The client area is 762 x 414 below the menu bar.
    local WIDTH HEIGHT X Y SCREEN # all that getwindowgeometry prints
    eval "$(xdotool getwindowgeometry --shell "$window")"
    : "$X" "$Y" "$SCREEN"
    [ "$WIDTH" -eq 762 ] || fail "window width $WIDTH, expected 762"
    menu=$((HEIGHT - 414))
    { [ "$menu" -gt 0 ] && [ "$menu" -lt 60 ]; } || fail "window height $HEIGHT leaves no menu"
}

click() { # x y
    xdotool mousemove --window "$window" "$1" $(($2 + menu)) click 1
}
screenshot() { # file
    import -window "$window" "$1"
}
pixel() { # x y file: the colour as RRGGBB
    convert "$3" -format "%[hex:p{$1,$(($2 + menu))}]" info: | cut -c1-6
}

# Closes the window as a user does and waits for the program to end; its exit status.
close_window() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers alt+F4
    wait_for 20 bash -c "! kill -0 $program_pid" || fail "the window did not close"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    return "$status"
}
