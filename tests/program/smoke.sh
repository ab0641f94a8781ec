#!/usr/bin/env bash
# The real program in real windows (run on the test script's virtual display, label `display`):
# the main window boots, a second start hands over and ends with 0, a login-item start opens no
# window (or only the desktop background, which is an X11 DESKTOP window), and a catalogue from a
# newer version ends the start with a non-zero status and a line on standard error. A click on
# the desktop background passes through it (shown with click_through_probe). Every way to quit
# (SIGTERM, Ctrl+Q, the tray's Quit) ends with 0 and leaves none of the program's files in the
# temporary or the runtime folder, and a start removes the tray icons' folder that a crashed run
# left while the one a running program holds stays, as does an empty folder of the same name's shape.
# Usage: smoke.sh <path of the quorvane program> <path of click_through_probe>
set -uo pipefail
program="$1"
probe="$2"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

# The programs' own temporary folder; the runtime folder is the test display's own.
export TMPDIR="$scratch/tmp"
mkdir -m 700 "$TMPDIR"

# The folders of the tray's icons in the runtime and the temporary folder, and those that earlier
# versions made in the temporary folder.
icon_folders() {
    find "$XDG_RUNTIME_DIR" "$TMPDIR" -maxdepth 1 \( -name 'quorvane-tray-??????' -o -name 'tray-??????' \) 2>/dev/null
}

# The icons' folder that program $1 holds open; fails while it holds none.
held_icon_folder() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        fd="$(readlink "$fd" 2>/dev/null)" || continue
        if [[ "$fd" =~ /quorvane-tray-[A-Za-z0-9]{6}$ ]]; then
            echo "$fd"
            return 0
        fi
    done
    return 1
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# Program $1, told to quit by $2, ends with 0 and leaves nothing behind.
ends_cleanly() {
    poll 60 ended "$1" || { fail "$2 did not end the program"; stop "$1"; return 1; }
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || { fail "$2 ended the program with $status"; show_log; }
    [ -z "$(icon_folders)" ] || fail "$2 left the tray icons' folder: $(icon_folders)"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$2 left files in the temporary folder: $(ls -A "$TMPDIR")"
}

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
kill -TERM "$main_pid"
ends_cleanly "$main_pid" "SIGTERM"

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
# The window takes keys once it is active; a press it did not take is made again.
main="$(windows_of "$auto_pid" '^Quorvane$' | head -1)"
for _ in $(seq 1 10); do
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    xdotool key --clearmodifiers ctrl+q
    poll 5 ended "$auto_pid" && break
done
ends_cleanly "$auto_pid" "Ctrl+Q"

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
tray_click "$desk_pid" "Quit Quorvane"
ends_cleanly "$desk_pid" "the tray's Quit"

echo "case: a start removes the icons' folders that crashed runs left, and keeps a running program's"
# Login-item starts on data folders of their own, which show only the tray; the first two side by side.
use_home crashed
start --autostart
crashed_pid=$last_pid
use_home running
start --autostart
running_pid=$last_pid
crashed_folder="$(poll 60 held_icon_folder "$crashed_pid")" || give_up "the program holds no folder of its tray icons"
running_folder="$(poll 60 held_icon_folder "$running_pid")" || fail "the running program holds no icons' folder"
kill -KILL "$crashed_pid"
wait "$crashed_pid" 2>/dev/null
[ -d "$crashed_folder" ] || fail "the folder did not outlive the crash (the case shows nothing)"
# One that an earlier version left in the temporary folder.
earlier="$TMPDIR/tray-AbC123"
mkdir -m 700 "$earlier" && cp "$crashed_folder"/*.png "$earlier/"
# An empty one of the same name's shape, which another program may have just made for itself.
unrelated="$TMPDIR/tray-XyZ789"
mkdir -m 700 "$unrelated"
use_home next
start --autostart
next_pid=$last_pid
poll 60 held_icon_folder "$next_pid" >/dev/null || fail "the next program holds no icons' folder"
[ ! -e "$crashed_folder" ] || fail "the next start left the crashed run's folder"
[ ! -e "$earlier" ] || fail "the next start left the earlier version's folder"
rmdir "$unrelated" || fail "the next start removed an empty folder that holds nothing of the program's"
[ -n "$running_folder" ] && [ -d "$running_folder" ] || fail "the next start removed a running program's folder"
kill -TERM "$running_pid" "$next_pid"
ended_both() { ended "$running_pid" && ended "$next_pid"; }
poll 60 ended_both || fail "SIGTERM did not end both programs"
ends_cleanly "$running_pid" "SIGTERM"
ends_cleanly "$next_pid" "SIGTERM"

echo "case: a catalogue of a newer version ends the start with a non-zero status and no window"
use_home newer
mkdir -p "$XDG_DATA_HOME/com.quorvane"
sqlite3 "$(database)" "PRAGMA user_version = 99" || fail "cannot make the catalogue"
status=0
timeout 30 "$program" >/dev/null 2>"$HOME/stderr.log" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the start ended with $status"
grep -q '^应用启动失败：' "$HOME/stderr.log" || fail "no start-up failure line on standard error: $(cat "$HOME/stderr.log")"

finish
