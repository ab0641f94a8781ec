#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`), driven from its tray
# menu as a panel does it: the three windows (main, desktop background, carousel) are up in one run,
# each with the program's own icon (the launcher's 32 x 32 one, pixel for pixel); F in the carousel toggles full screen, and the desktop's keep-awake lock is taken once on entering
# it and let go on leaving it, on closing the window and on quitting, with no process started for it.
# The build machine has no desktop, so a stand-in answers the desktop portal's Inhibit call on the
# test's own bus and reports when the lock is taken and released.
# Usage: carousel.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"

export LANGUAGE=en
export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
inhibit_log="$scratch/inhibit.log"
/usr/bin/python3 "$here/inhibit_stand_in.py" portal screensaver logind >"$inhibit_log" 2>&1 &
started+=("$!")
poll 60 grep -q '^ready$' "$inhibit_log" || give_up "the inhibit stand-in did not start: $(cat "$inhibit_log")"

lines_of() { grep -c "^$1" "$inhibit_log"; }

# The program's own 32 x 32 icon as a window's _NET_WM_ICON holds it: width, height, then one number
# a pixel, alpha red green blue from the high byte down.
icon_png="$here/../../share/icons/hicolor/32x32/apps/com.quorvane.png"
own_icon="32, 32, $(convert "$icon_png" -depth 8 RGBA:- | od -An -v -tu1 -w4 |
                    awk '{ printf "%s%.0f", sep, (($4 * 256 + $1) * 256 + $2) * 256 + $3; sep = ", " }')"

# Children of the program other than the web engine's own processes, one per line.
other_children_of() { pgrep -P "$1" -l | grep -v -E ' (WebKit|bwrap|xdg-dbus-proxy)' || true; }

# Conditions for `poll`, which runs a command again and again.
lines_at_least() { [ "$(lines_of "$1")" -ge "$2" ]; }
no_window() { ! has_window "$1" "$2"; }
ended() { case "$(ps -o stat= -p "$1" 2>/dev/null)" in Z* | "") return 0 ;; *) return 1 ;; esac; }
fullscreen() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
not_fullscreen() { ! fullscreen "$1"; }

# The id of the carousel window, once it shows.
carousel_window() {
    wait_window "$pid" '^Carousel$' || return 1
    windows_of "$pid" '^Carousel$' | head -1
}

# Presses F in the carousel as the user does (its window active, then the key) until the window's
# state is $2. The page listens for the key only once it has loaded, so a press may go unheard;
# another press while the state is unchanged asks the page for the same change again.
press_f_until() {
    for _ in $(seq 1 12); do
        xdotool windowactivate --sync "$1" >/dev/null 2>&1
        xdotool key --clearmodifiers f
        if poll 5 "$2" "$1"; then return 0; fi
    done
    return 1
}

taken_count=0
# F puts the carousel $1 in full screen, then exactly one more lock taken from the desktop portal
# (the first way asked) for the session going idle, and no process started for it.
expect_taken() {
    press_f_until "$1" fullscreen || give_up "F did not put the carousel in full screen"
    taken_count=$((taken_count + 1))
    poll 60 lines_at_least taken "$taken_count" || fail "full screen took no keep-awake lock"
    [ "$(lines_of taken)" -eq "$taken_count" ] || fail "the lock was taken more than once: $(cat "$inhibit_log")"
    [ "$(lines_of 'taken portal 8 ')" -eq "$taken_count" ] || fail "the lock is not the portal's idle lock: $(cat "$inhibit_log")"
    [ -z "$(other_children_of "$pid")" ] || fail "keep-awake started a process: $(other_children_of "$pid")"
}

# The lock let go.
expect_released() {
    poll 60 lines_at_least released "$taken_count" || fail "$1 did not let the keep-awake lock go"
    [ "$(lines_of taken)" -eq "$taken_count" ] || fail "the lock was taken again: $(cat "$inhibit_log")"
}

echo "case: the main window, the desktop background and the carousel are up in one run"
use_home carousel
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || give_up "no main window appeared"
tray_click "$pid" "Turn On Desktop Background"
wait_window "$pid" '^Quorvane Desktop Background$' || fail "the tray did not open the desktop background"
tray_click "$pid" "Carousel"
carousel="$(carousel_window)" || give_up "the tray did not open the carousel"
for name in '^Quorvane$' '^Quorvane Desktop Background$' '^Carousel$'; do
    has_window "$pid" "$name" || fail "the window $name is not up with the others"
    # The program's own 32 x 32 icon, not the toolkit's default (which sets none), pixel for pixel.
    for id in $(windows_of "$pid" "$name"); do
        xprop -id "$id" _NET_WM_ICON | grep -q 'Icon (32 x 32)' ||
            fail "the window $name carries no icon of the program: $(xprop -id "$id" _NET_WM_ICON | cut -c1-80)"
        [ "$(xprop -id "$id" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //')" = "$own_icon" ] ||
            fail "the icon of the window $name is not the program's own icon"
    done
done
[ "$(lines_of taken)" -eq 0 ] || fail "the carousel took the keep-awake lock before full screen"

echo "case: F enters and leaves full screen; the lock is taken once and let go on leaving"
expect_taken "$carousel"
press_f_until "$carousel" not_fullscreen || fail "F again did not leave full screen"
expect_released "leaving full screen"

echo "case: closing the carousel in full screen lets the lock go; the program stays"
expect_taken "$carousel"
xdotool windowactivate --sync "$carousel" >/dev/null 2>&1
xdotool key --clearmodifiers alt+F4
poll 60 no_window "$pid" '^Carousel$' || fail "the window manager's close did not close the carousel"
expect_released "closing the carousel"
kill -0 "$pid" 2>/dev/null || fail "closing the carousel ended the program"

echo "case: quitting from the tray in full screen lets the lock go and ends with 0"
tray_click "$pid" "Carousel"
carousel="$(carousel_window)" || give_up "the tray did not open the carousel again"
expect_taken "$carousel"
tray_click "$pid" "Quit Quorvane"
poll 60 ended "$pid" || fail "quitting from the tray did not end the program"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "quitting ended with $status"
expect_released "quitting"

finish
