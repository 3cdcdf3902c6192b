#!/usr/bin/env bash
# Pictures of one examination for the README, taken from the real program under Xvfb with
# the simulated device (not a test):
#
#   tests/system/walkthrough.sh build/release/tarvolin build/release/tarvolin-sim docs
#
# Writes docs/examination-*.png. The program keeps its database in the session's folder.
set -euo pipefail
# shellcheck source=tests/system/xsession.sh
source "$(dirname "$0")/xsession.sh"
require_x_tools

out=$3
mkdir -p "$out"
# Program 2 lasts 110 s: at speed 20, five and a half seconds to see the window wait.
start_session "$1" "$2" --speed 20 --seed 3

# The port menu, opened: the menu pops up in a window of its own, so take the screen around
# the main window.
left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')
top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')
xdotool mousemove --window "$window" 30 $((menu / 2)) click 1
sleep 0.5
import -window root -crop "330x120+$left+$top" +repage "$out/examination-port-menu.png"
xdotool key Escape
sleep 0.3

# The examinee: a new one through "Badany", "Nowy badany…" (Ctrl+N), typed into the form
# (code, surname, given names) and saved with Enter; the group "Badany" then shows them.
# The database opens just after the window shows.
sleep 1
xdotool key --clearmodifiers ctrl+n
sleep 1
xdotool type --delay 30 "2026/0412"
xdotool key Tab
xdotool type --delay 30 "Kowalska"
xdotool key Tab
xdotool type --delay 30 "Anna Maria"
sleep 0.3
xdotool key Return
sleep 1
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.3
screenshot "$out/examination-examinee.png"

# Program 2 (its radio button in "Program badania" at 8, 8 on the control panel at 128, 0),
# layout 1 as it is, then PRZEŚLIJ PARAMETRY.
click $((128 + 8 + 8 + 6)) $((8 + 32 + 8))
click $((128 + 464 + 76)) $((16 + 12))
wait_for 10 received_is "0x85 0xA3 0xC0" || fail "send parameters: received $(received)"
screenshot "$out/examination-parameters.png"

# START, and the window waits: a shot with the blinking text on (red in "OCZEKIWANIE" at
# 6, 304 in the button column at 8, 0).
click $((128 + 464 + 76)) $((48 + 12))
waiting_text_on() {
    screenshot "$work/waiting.png" &&
        [ "$(convert "$work/waiting.png" -crop "100x13+14+$((304 + menu))" +repage \
            -fx 'r-g' -format '%[fx:maxima>0.5]' info:)" = 1 ]
}
wait_for 5 waiting_text_on || fail "no waiting text"
cp "$work/waiting.png" "$out/examination-waiting.png"

summary_shown() {
    screenshot "$work/summary.png" &&
        [ "$(pixel $((128 + 168 + 9 + 3)) $((8 + 87 + 6)) "$work/summary.png")" = "D7D7D7" ]
}
wait_for 30 summary_shown || fail "no summary"
sleep 1 # past the yellow flash
screenshot "$out/examination-summary.png"

# WYNIKI SZCZEGÓŁOWE, then WYKRES, then STATYSTYKA.
click $((8 + 48)) $((64 + 20))
sleep 4.5
screenshot "$out/examination-details.png"
click $((8 + 48)) $((112 + 20))
sleep 0.5
screenshot "$out/examination-chart.png"
click $((8 + 48)) $((160 + 20))
sleep 0.5
screenshot "$out/examination-statistics.png"

close_window || fail "the program ended with $?"
ls "$out"/examination-*.png
