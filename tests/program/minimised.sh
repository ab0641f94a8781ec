#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`) with a small library of
# pictures and two clips: the main window minimised with its own title-bar button comes back as it
# was, whichever way it is brought back (activated as a taskbar does, the tray's Library item, a
# second start), on the library, on the settings and after the About dialog was shown: its page
# is drawn, is in the accessible tree and answers keys, the wheel and the header. A minimised
# window hides the page from the web engine, and a page whose views fail on that shows only its
# background colour, for good.
# Usage: minimised.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"

export LANGUAGE=en
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

pictures=36
items=$((pictures + 2))

# Fractal pictures (six made, copied) and, newest of all, two short clips so that the grid's
# playback scope is live; clip2 is the newest.
make_library() {
    local folder="$1" i
    mkdir -p "$folder"
    for i in $(seq 0 5); do
        convert -seed "$i" -size 640x480 plasma:fractal "$scratch/p$i.jpg" 2>/dev/null || return 1
    done
    for i in $(seq 0 $((pictures - 1))); do
        cp "$scratch/p$((i % 6)).jpg" "$folder/picture$i.jpg" || return 1
        touch -d "@$((1577836800 - i * 60))" "$folder/picture$i.jpg"
    done
    for i in 1 2; do
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=s=320x180:r=12:d=4" -c:v libx264 -preset ultrafast \
            -pix_fmt yuv420p -an "$folder/clip$i.mp4" || return 1
        touch -d "@$((1577836800 + i * 60))" "$folder/clip$i.mp4"
    done
}

grid_shown() { local tiles; tiles="$(shown_tiles)" && [ -n "$tiles" ]; }
# The first tile on screen, as its name, a tab and its top.
first_tile() { local tiles; tiles="$(shown_tiles)" && sed -n 1p <<<"$tiles"; }

window_state() { [[ "$(xprop -id "$window" WM_STATE 2>/dev/null)" == *"window state: $1"* ]]; }
iconic() { window_state Iconic; }
normal() { window_state Normal; }

# The window's geometry for `import -crop`, a point over the middle of its page and the page's
# top, where the header comes.
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "${WIDTH}x${HEIGHT}+$X+$Y $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) $((Y + HEIGHT * 8 / 100))"
}

# Pictures drawn in the window: the middle of its page is far from one flat colour, as a page that
# shows only its background is not.
pictures_drawn() {
    local crop spread
    read -r crop _ <<<"$(geometry)"
    import -window root -crop "$crop" "$scratch/window.miff" 2>/dev/null || return 1
    spread="$(convert "$scratch/window.miff" +repage -gravity center -crop 60%x60%+0+0 +repage -colorspace gray \
                  -format '%[fx:int(255 * standard_deviation)]' info:)"
    [ "${spread:-0}" -ge 20 ]
}

# The title-bar button, with the pointer, as a user minimises the window.
minimise_with_button() {
    local bx by
    read -r bx by <<<"$(poll 20 button_at Minimize)" || { fail "$1: the title bar shows no Minimize button"; return 1; }
    xdotool mousemove --sync "$bx" "$by" click 1
    poll 20 iconic || { fail "$1: the title bar's Minimize button did not minimise the window"; return 1; }
}

# Back to the top of the grid, with Home and the pointer resting where it is.
to_top() {
    xdotool key --clearmodifiers Home
    poll 20 at_top
}
at_top() { [ "$(first_tile | cut -f 1)" = clip2.mp4 ]; }

# The library came back as it was: its grid in the accessible tree and on the screen, and
# Page Down, with the pointer resting over it, scrolls it.
library_answers() {
    local crop x y tile top
    poll 20 normal || { fail "$1: the window did not come back"; return 1; }
    poll 20 grid_shown || { show_log; fail "$1: the page shows no grid (its accessible tree has no tiles)"; return 1; }
    poll 20 pictures_drawn || { fail "$1: the window shows no pictures"; return 1; }
    IFS=$'\t' read -r tile top _ <<<"$(first_tile)"
    read -r crop x y _ <<<"$(geometry)"
    xdotool mousemove --sync "$x" "$y" key --clearmodifiers Page_Down
    poll 20 moved_up "$tile" "$top" || { fail "$1: Page Down did not scroll the grid ($tile stays at $top on the screen)"; return 1; }
    to_top || fail "$1: Home did not bring the grid back to the top"
    echo "$1: the grid is back and scrolls"
}

# The header comes with the pointer at the top of the page; a click on one of its buttons. (A move
# that waits for the pointer to arrive waits long where it already is.)
click_header_button() {
    local crop x y top bx by
    read -r crop x y top <<<"$(geometry)"
    xdotool mousemove "$x" "$y" mousemove --sync "$x" "$top"
    read -r bx by <<<"$(poll 20 button_at "$1")" || return 1
    xdotool mousemove --sync "$bx" "$by" click 1
}

# Where a settings row's button is, to see the page scroll.
updates_row() { button_at "Check for Updates" | cut -d ' ' -f 2; }
above() { local now; now="$(updates_row)" && [ "$now" -le $(($1 - 30)) ]; }

about_shown() { has_window "$pid" '^About Quorvane$'; }
about_gone() { ! about_shown; }

# A program started afresh, its grid at the top: at the start and after a case that failed, so that
# every case shows its own outcome.
fresh_program() {
    [ -z "${pid:-}" ] || stop "$pid"
    start
    pid=$last_pid
    wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared"; }
    window="$(windows_of "$pid" '^Quorvane$' | head -1)"
    xdotool windowactivate --sync "$window" >/dev/null 2>&1
    poll 60 at_top || { show_log; give_up "the grid does not show the newest clip first"; }
    poll 20 pictures_drawn || give_up "the window shows no pictures before any case"
}

# Runs the case $2 (a function) named $1.
run_case() {
    local before=$failures
    echo "case: $1"
    "$2"
    [ "$failures" -eq "$before" ] || fresh_program
}

activated() {
    minimise_with_button "activated" || return
    xdotool windowactivate "$window"
    library_answers "activated"
}

by_the_tray() {
    minimise_with_button "the tray" || return
    tray_click "$pid" "Library"
    library_answers "the tray"
}

by_a_second_start() {
    minimise_with_button "a second start" || return
    local status=0
    timeout 30 "$program" >"$HOME/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "a second start: it exited with $status: $(tail -n 5 "$HOME/second.log")"
    library_answers "a second start"
}

# The settings come back, scroll with the wheel, and the header under the pointer leads back to the
# library, which answers too.
on_the_settings() {
    local row x y
    if ! click_header_button Settings || ! poll 20 updates_row >/dev/null; then
        fail "the settings: a click on Settings in the header did not show them"
        return
    fi
    minimise_with_button "the settings" || return
    xdotool windowactivate "$window"
    poll 20 normal || { fail "the settings: the window did not come back"; return; }
    row="$(poll 20 updates_row)" || { fail "the settings: the page does not show the settings any more"; return; }
    read -r _ x y _ <<<"$(geometry)"
    xdotool mousemove --sync "$x" "$y" click 5 click 5
    poll 20 above "$row" || fail "the settings: the wheel did not scroll them (a row stays at $row on the screen)"
    if click_header_button Library; then
        library_answers "the settings, then the Library in the header"
    else
        fail "the settings: the header did not show its Library button under the pointer"
    fi
}

after_the_about_dialog() {
    xdotool key --clearmodifiers F1
    poll 20 about_shown || { fail "the About dialog: F1 did not show it"; return; }
    xdotool key --clearmodifiers Escape
    poll 20 about_gone || { fail "the About dialog: Escape did not close it"; return; }
    minimise_with_button "after the About dialog" || return
    xdotool windowactivate "$window"
    library_answers "after the About dialog"
}

use_home minimised
make_library "$HOME/Pictures" || give_up "cannot make the library"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$HOME/Pictures', 0)" || give_up "cannot store the folder"
# Scanned beforehand, so that no scan refreshes the grid during the cases.
catalogued() { [ "$(sql "SELECT count(*) FROM media" 2>/dev/null)" = "$items" ]; }
start --autostart
poll 60 catalogued || give_up "the scan did not catalogue the library: $(sql "SELECT count(*) FROM media")"
stop "$last_pid"

fresh_program
run_case "minimised with the title-bar button, activated as a taskbar does" activated
run_case "minimised with the title-bar button, brought back by the tray's Library item" by_the_tray
run_case "minimised with the title-bar button, brought back by a second start" by_a_second_start
run_case "on the settings, minimised with the title-bar button and activated" on_the_settings
run_case "the About dialog shown and closed, then minimised with the title-bar button and activated" after_the_about_dialog

stop "$pid"
echo "all cases done at $SECONDS s"
finish
