#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`) with a library of 2,000
# small pictures, default settings: the keys that scroll move the grid with the pointer resting over
# it and no click in the page, right after start, after the preview was opened and closed with the
# keyboard and after a visit to the settings; and End pressed again and again goes on through the
# library, page after page, instead of stopping at the end of the first page loaded.
# Usage: keys.sh <path of the quorvane program>
set -uo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

export LANGUAGE=en
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

pictures=2000

# Tiny pictures of a few shapes, newest first by their number (item0000 is the newest), so a
# tile's name tells its place in the grid; copies of four files, to keep making them quick.
make_pictures() {
    local folder="$1" sizes=(40x30 30x40 36x36 48x27) i
    mkdir -p "$folder" "$scratch/shapes"
    for i in 0 1 2 3; do
        convert -size "${sizes[$i]}" "xc:hsl($((i * 90)),70%,40%)" "$scratch/shapes/$i.png" || return 1
    done
    /usr/bin/python3 - "$scratch/shapes" "$folder" "$pictures" <<'EOF'
import os, shutil, sys
shapes, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
newest = 1_700_000_000
for i in range(count):
    path = os.path.join(folder, f"item{i:04d}.png")
    shutil.copyfile(os.path.join(shapes, f"{i % 4}.png"), path)
    os.utime(path, (newest - i * 60, newest - i * 60))
EOF
}

# Their numbers, one a line.
shown_numbers() {
    local tiles
    tiles="$(shown_tiles)" || return 1
    cut -f 1 <<<"$tiles" | grep -o '^item[0-9]*' | sed 's/^item0*\([0-9]\)/\1/'
}
first_shown() { shown_numbers | sort -n | head -n 1; }
last_shown() { shown_numbers | sort -n | tail -n 1; }

# The main window's id and a point over the middle of its grid.
main_window() {
    local id
    id="$(windows_of "$pid" '^Quorvane$' | head -1)"
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    # The window's top includes its title bar; the header's hot zone is the page's top.
    echo "$id $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) $((Y + HEIGHT * 8 / 100))"
}

at_top() { [ "$(first_shown)" = 0 ]; }

# Rests the pointer over the grid, presses $1 and expects the first tile on screen to move up.
# $2 names the case.
key_scrolls() {
    local id x y tiles tile top
    read -r id x y _ <<<"$(main_window)" || { fail "$2: the main window is gone"; return 1; }
    tiles="$(shown_tiles)"
    IFS=$'\t' read -r tile top _ <<<"$tiles"
    [ -n "$tile" ] || { fail "$2: no tiles are shown"; return 1; }
    xdotool mousemove --sync "$x" "$y" key --clearmodifiers "$1"
    if ! poll 20 moved_up "$tile" "$top"; then
        fail "$2: $1 did not scroll the grid ($tile stays at $top on the screen)"
        return 1
    fi
}

# Presses End until a tile numbered above $1 shows, a second apart (a page loads in between),
# at most $2 times.
end_walks_past() {
    local presses=0 last=0
    while [ "$presses" -lt "$2" ]; do
        xdotool key --clearmodifiers End
        presses=$((presses + 1))
        sleep 1
        last="$(last_shown)"
        if [ -n "$last" ] && [ "$last" -gt "$1" ]; then
            echo "End: item $last shown after $presses presses"
            return 0
        fi
    done
    fail "End: after $presses presses the last tile on screen is item ${last:-none} (of $pictures)"
    return 1
}

# No tile is shown (another section is), by a page that answered.
no_tiles() {
    local tiles status
    tiles="$(shown_tiles 2>/dev/null)"
    status=$?
    [ "$status" -eq 1 ] || { [ "$status" -eq 0 ] && ! grep -q '^item' <<<"$tiles"; }
}

preview_open() { button_at "Close preview" >/dev/null; }
preview_closed() {
    button_at "Close preview" >/dev/null 2>&1
    [ $? -eq 1 ]
}

# The header comes with the pointer at the top of the window; a click on one of its buttons.
click_header_button() {
    local id x y top bx by
    read -r id x y top <<<"$(main_window)" || return 1
    xdotool mousemove --sync "$x" "$y" mousemove --sync "$x" "$top"
    poll 20 button_at "$1" >/dev/null || return 1
    read -r bx by <<<"$(button_at "$1")" || return 1
    xdotool mousemove --sync "$bx" "$by" click 1
}

use_home keys
make_pictures "$HOME/Pictures" || give_up "cannot make the pictures"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$HOME/Pictures', 0)" || give_up "cannot store the folder"
# Scanned beforehand, so that the cases see the whole library and no scan refreshes it meanwhile.
catalogued() { [ "$(sql "SELECT count(*) FROM media" 2>/dev/null)" = "$pictures" ]; }
start --autostart
poll 120 catalogued ||
    give_up "the scan did not catalogue the pictures: $(sql "SELECT count(*) FROM media")"
stop "$last_pid"
echo "the library of $pictures pictures made and catalogued in $SECONDS s"

start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared"; }
read -r window _ <<<"$(main_window)"
# The window has the focus, as it has when it opened; nothing in the page was clicked.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
poll 90 at_top || { show_log; give_up "the grid does not show the newest picture"; }

echo "case: a key scrolls the grid right after start"
key_scrolls Page_Down "after start"
key_scrolls Down "after start, the arrow"

echo "case: End goes on through the library past the first pages"
end_walks_past 400 40

echo "case: a key scrolls the grid after the preview opened and closed with the keyboard"
xdotool key --clearmodifiers Home
poll 20 at_top || fail "Home did not bring the grid back to the top (the first tile on screen is item $(first_shown))"
# Tab reaches the first tile; Enter opens its preview.
xdotool key --clearmodifiers Tab
xdotool key --clearmodifiers Return
if poll 20 preview_open; then
    xdotool key --clearmodifiers Escape
    poll 20 preview_closed || fail "Escape did not close the preview"
    key_scrolls Page_Down "after the preview"
else
    fail "Tab and Enter opened no preview"
fi

echo "case: a key scrolls the grid after a visit to the settings"
if ! click_header_button Settings; then
    fail "could not click Settings in the header"
elif ! poll 20 no_tiles; then
    fail "a click on Settings did not open the settings"
elif ! click_header_button Library; then
    fail "could not click Library in the settings' header"
elif ! poll 30 at_top; then
    fail "the library did not come back (the first tile on screen is item $(first_shown))"
else
    key_scrolls Page_Down "after the settings"
fi

stop "$pid"
echo "all cases done at $SECONDS s"
finish
