#!/usr/bin/env bash
# The real program in real windows (run on the test script's virtual display, label `display`):
# the main window boots, a second start hands over and ends with 0, a login-item start opens no
# window (or only the desktop background, which is an X11 DESKTOP window), and a catalogue from a
# newer version ends the start with a non-zero status and a line on standard error.
# Usage: smoke.sh <path of the quorvane program>
set -uo pipefail
program="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-smoke.XXXXXX")"
started=()
failures=0

cleanup() {
    # Only the programs started here, by their ids.
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A fresh user for one case: its own home and XDG folders.
use_home() {
    export HOME="$scratch/$1"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state" XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

start() {
    "$program" "$@" >"$HOME/stdout.log" 2>"$HOME/stderr.log" &
    started+=("$!")
    last_pid=$!
}

# The ids of visible windows of process $1 whose name matches $2.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null; }

wait_window() {
    local pid="$1" name="$2"
    for _ in $(seq 1 300); do
        if [ -n "$(windows_of "$pid" "$name")" ]; then return 0; fi
        if ! kill -0 "$pid" 2>/dev/null; then return 1; fi
        sleep 0.1
    done
    return 1
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

database() { echo "$XDG_DATA_HOME/com.quorvane/library.sqlite3"; }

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
sleep 5
kill -0 "$auto_pid" 2>/dev/null || fail "a login-item start ended"
[ -z "$(windows_of "$auto_pid" '.')" ] || fail "a login-item start opened a window"
timeout 20 "$program" >/dev/null 2>&1 || fail "the plain start after it did not end with 0"
wait_window "$auto_pid" '^Quorvane$' || fail "the plain start did not bring up the main window"
stop "$auto_pid"

echo "case: --autostart with the desktop background on opens a DESKTOP window below the others"
sqlite3 "$(database)" "INSERT INTO settings (key, value) VALUES ('desktopBackgroundOnStartup', 'true')
                       ON CONFLICT (key) DO UPDATE SET value = excluded.value" || fail "cannot set the setting"
start --autostart
desk_pid=$last_pid
if wait_window "$desk_pid" 'Desktop Background|桌面背景|デスクトップ背景'; then
    desk="$(windows_of "$desk_pid" 'Desktop Background|桌面背景|デスクトップ背景' | head -1)"
    xprop -id "$desk" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DESKTOP || fail "the window is not of type DESKTOP"
    xprop -id "$desk" _NET_WM_STATE | grep -q _NET_WM_STATE_BELOW || fail "the window is not kept below"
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

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all cases passed"
