#!/usr/bin/env bash
# The real program on a real X server (Xvfb, with openbox as window manager), talking to the
# simulated device: a user's clicks send parameters, start an examination and ask for the
# detailed results; then the window is closed and must leave opcje.opt behind.
#
#   examination.sh PROGRAM SIMULATOR ARTIFACT_FOLDER
#
# Screenshots go to ARTIFACT_FOLDER. Exit 77 (skipped) without the X tools.
set -euo pipefail
# shellcheck source=tests/system/xsession.sh
source "$(dirname "$0")/xsession.sh"
require_x_tools

artifacts=$3
start_session "$1" "$2" --speed 0 --seed 11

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
    screenshot "$shot" && [ "$(pixel $((128 + 168 + 9 + 3)) $((8 + 87 + 6)) "$shot")" = "D7D7D7" ]
}
wait_for 20 summary_shown || fail "no summary on screen (see $shot)"

# The summary enabled the detailed-results button: pressing it asks the device.
click $((8 + 48)) $((64 + 20))
wait_for 10 received_is "0x83 0xA3 0xC0 0x00 0x02 0xE1" || fail "details: received $(received)"
sleep 4 # the request's own pause, then the reply
screenshot "$artifacts/system-details.png"

# Closing saves the port choice on the way out.
close_window || fail "the program ended with $?"
[ "$(od -An -c "$app/opcje.opt" | tr -s ' ')" = " C O M 1 \r \n" ] ||
    fail "opcje.opt holds: $(od -An -c "$app/opcje.opt")"
# opcje.opt is the only file the program writes.
left=$(cd "$app" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | xargs)
[ "$left" = "opcje.opt ports tarvolin" ] || fail "the program's folder holds: $left"
# The examination is kept in the database, readable by its owner alone.
[ -f "$database" ] || fail "no database at $database"
[ "$(stat -c %a "$database")" = 600 ] || fail "the database has mode $(stat -c %a "$database")"
echo "PASS: parameters, START, summary on screen, details request, opcje.opt and the database saved"
