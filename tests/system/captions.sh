#!/usr/bin/env bash
# The captions the window manager shows, on a real X server: the main window's is
# "Tarvolin 1.0", and each message box carries exactly its own, with nothing appended. A port
# picked from the menu that cannot be opened brings the port box; a settings file that cannot
# be written at exit brings the settings box.
#
#   captions.sh PROGRAM SIMULATOR
#
# Exit 77 (skipped) without the X tools.
set -euo pipefail
# shellcheck source=tests/system/xsession.sh
source "$(dirname "$0")/xsession.sh"
require_x_tools
command -v xprop >/dev/null || {
    echo "skipped: xprop is missing (./test installs it)"
    exit 77
}

# COM2 opens at start (a device that is no terminal), then leads nowhere.
mkdir -p "$app/ports"
ln -s /dev/null "$app/ports/COM2"
start_session "$1" "$2" --speed 0
ln -sfn "$app/nowhere" "$app/ports/COM2"

# The title as the window manager reads it.
title_of() {
    xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
# The program's other visible window: the box.
box=""
find_box() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
        if [ "$w" != "$window" ] && [ -n "$(title_of "$w")" ]; then
            box=$w
            return 0
        fi
    done
    return 1
}

[ "$(title_of "$window")" = "Tarvolin 1.0" ] || fail "main window titled '$(title_of "$window")'"

# " Port COM", then its second item.
xdotool mousemove --window "$window" 30 $((menu / 2)) click 1
sleep 0.5
xdotool key Down Down Return
wait_for 10 find_box || fail "no box after picking COM2"
[ "$(title_of "$box")" = "Błąd otawric portu COM" ] ||
    fail "the port box is titled '$(title_of "$box")'"
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --pid $program_pid | grep -qvx $window" ||
    fail "the port box did not close"
[ "$(title_of "$window")" = "Tarvolin 1.0" ] || fail "main window titled '$(title_of "$window")'"

# opcje.opt cannot be replaced by a file while a folder is in its place.
rm -f "$app/opcje.opt"
mkdir "$app/opcje.opt"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
box=""
wait_for 10 find_box || fail "no box when opcje.opt cannot be written"
[ "$(title_of "$box")" = "Tarvolin 1.0" ] || fail "the settings box is titled '$(title_of "$box")'"
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
wait_for 20 bash -c "! kill -0 $program_pid" || fail "the program did not end"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "PASS: main window, port box and settings box carry exactly their own captions"
