#!/usr/bin/env bash
# The real program in real windows (run on the test script's virtual display, label `display`):
# the main window boots, a second start hands over and ends with 0, a login-item start opens no
# window (or only the desktop background, which is an X11 DESKTOP window), and a catalogue from a
# newer version ends the start with a non-zero status and a line on standard error. A click on
# the desktop background passes through it (shown with click_through_probe).
# Usage: smoke.sh <path of the quorvane program> <path of click_through_probe>
set -uo pipefail
program="$1"
probe="$2"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

echo "case: a plain start shows the main window; a second start hands over and ends with 0"
use_home plain
start
main_pid=$last_pid
wait_window "$main_pid" '^Quorvane$' || fail "no main window appeared"
if timeout 20 "$program" >/dev/null 2>"$HOME/second.log"; then :; else fail "the second start ended with $?"; fi
# A search can miss a window while the web view maps or drops its own short-lived windows
# under load, so the count is read again for a moment before it counts as wrong.
count=0
for _ in $(seq 1 50); do
    count="$(windows_of "$main_pid" '^Quorvane$' | wc -l)"
    [ "$count" -eq 1 ] && break
    sleep 0.1
done
[ "$count" -eq 1 ] || fail "a second start must not open another window (visible main windows: $count)"
kill -0 "$main_pid" 2>/dev/null || fail "the first program ended"
stop "$main_pid"

echo "case: --autostart with the desktop background off opens no window"
use_home autostart
start --autostart
auto_pid=$last_pid
# The tray comes up at the end of the start, after the point where a window would be opened, and
# it answers only once the program serves requests; a wrong window then has a moment to map.
poll 60 tray_menu_of "$auto_pid" >/dev/null || fail "a login-item start exported no tray menu"
sleep 2
kill -0 "$auto_pid" 2>/dev/null || fail "a login-item start ended"
[ -z "$(windows_of "$auto_pid" '.')" ] || fail "a login-item start opened a window"
timeout 20 "$program" >/dev/null 2>&1 || fail "the plain start after it did not end with 0"
wait_window "$auto_pid" '^Quorvane$' || fail "the plain start did not bring up the main window"
stop "$auto_pid"

echo "case: --autostart with the desktop background on opens a DESKTOP window below the others; a click passes through it"
set_setting desktopBackgroundOnStartup true
start --autostart
desk_pid=$last_pid
if wait_window "$desk_pid" 'Desktop Background|桌面背景|デスクトップ背景'; then
    desk="$(windows_of "$desk_pid" 'Desktop Background|桌面背景|デスクトップ背景' | head -1)"
    xprop -id "$desk" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DESKTOP || fail "the window is not of type DESKTOP"
    xprop -id "$desk" _NET_WM_STATE | grep -q _NET_WM_STATE_BELOW || fail "the window is not kept below"
    "$probe" "$desk" || fail "a click on the desktop background did not pass through it"
else
    fail "no desktop-background window appeared"
fi
[ -z "$(windows_of "$desk_pid" '^Quorvane$')" ] || fail "a login-item start opened the main window"
stop "$desk_pid"

echo "case: a catalogue of a newer version ends the start with a non-zero status and no window"
use_home newer
mkdir -p "$XDG_DATA_HOME/com.quorvane"
sqlite3 "$(database)" "PRAGMA user_version = 99" || fail "cannot make the catalogue"
status=0
timeout 30 "$program" >/dev/null 2>"$HOME/stderr.log" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the start ended with $status"
grep -q '^应用启动失败：' "$HOME/stderr.log" || fail "no start-up failure line on standard error: $(cat "$HOME/stderr.log")"

finish
