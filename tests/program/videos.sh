#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`) with a folder of thirty
# short videos (H.264, VP9 and VP8, with and without sound, landscape, portrait and square, 3 to 20 s)
# as the newest items of a library that also holds older pictures, default settings: at plain
# start, then with the Library's Videos filter, then with narrow columns (about eleven in the
# window), the main window keeps answering for a minute: the header shows under the pointer and
# hides when the pointer leaves it and a key scrolls the grid, a click on a tile opens the preview
# and Escape closes it, again and again, and the tiles in view show their frames. A grid of
# autoplaying tiles whose pipelines are paused, seeked or unloaded before they settle freezes the
# web process for good, and with it the window.
# Usage: videos.sh <path of the quorvane program>
set -uo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/clips.sh"

export LANGUAGE=en
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# Thirty clips, all different.
make_videos() {
    local i
    for i in $(seq 0 29); do make_clip "$i" "$1" || return 1; done
}

# Sixty pictures in dark, saturated colours (a tile of one is told from a frame of a
# video by its few colours, and from the light header by its darkness), all older than the videos.
make_pictures() {
    local folder="$1" sizes=(400x300 300x400 360x360 480x270) i
    mkdir -p "$folder"
    for i in $(seq 0 59); do
        convert -size "${sizes[$((i % 4))]}" xc:"hsl($((i * 37 % 360)),80%,25%)" "$folder/picture$i.jpg" || return 1
        touch -d "@$((1577836800 + i * 60))" "$folder/picture$i.jpg"
    done
}

header_shown() { button_at Library >/dev/null; }
# Only a page that answered that no such button is shown; a page that did not answer is not hidden.
header_hidden() {
    button_at Library >/dev/null 2>&1
    [ $? -eq 1 ]
}

# The main window's id, a point on the screen over the grid's first rows (thirty tiles in narrow
# columns fill only the top of the window) and its geometry for `import -crop`.
main_window() {
    local id
    id="$(windows_of "$pid" '^Quorvane$' | head -1)"
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$id $((X + WIDTH / 2)) $((Y + HEIGHT * 18 / 100)) ${WIDTH}x${HEIGHT}+$X+$Y $((Y + HEIGHT * 8 / 100))"
}

shot="$scratch/window.png"

# A picture of the main window alone (the screen around it is black, like the preview's backdrop).
window_shot() {
    local id x y geometry
    read -r id x y geometry _ <<<"$(main_window)" || return 1
    import -window root -crop "$geometry" +repage "$shot" 2>/dev/null
}

# Brightness, in per cent, of a patch at the top left of the page (below the title bar): the light
# page's toolbar and tiles there, or the preview's almost black backdrop beside its video, which
# may fill the middle of the window from top to bottom.
top_band() {
    window_shot || { echo 0; return; }
    convert "$shot" -gravity northwest -crop 15%x4%+0+$(($(identify -format %h "$shot") * 7 / 100)) +repage \
        -colorspace gray -format '%[fx:round(mean*100)]' info:
}

# How many different colours the window shows: a grid of grey placeholders has a few hundred
# (edges and text), tiles with their test pictures have thousands.
colours_shown() {
    window_shot || { echo 0; return; }
    convert "$shot" -format '%k' info:
}

preview_open() { [ "$(top_band)" -le 18 ]; }
preview_closed() { [ "$(top_band)" -ge 25 ]; }

# The pointer over the top of the page shows the header; leaving it and pressing a key that
# scrolls the grid hides it again (by the scroll, or at the latest when its idle delay is up).
header_answers() {
    local x="$1" y="$2" top="$3"
    xdotool mousemove --sync "$x" "$top"
    if ! poll 20 header_shown; then
        fail "$4: the header did not show under the pointer after $5 rounds (the window no longer answers)"
        return 1
    fi
    xdotool mousemove --sync "$x" "$y" key --clearmodifiers Page_Down
    if ! poll 20 header_hidden; then
        fail "$4: the header did not hide after a key press after $5 rounds (the window no longer answers)"
        return 1
    fi
    xdotool key --clearmodifiers Home
}

# For $1 seconds: click a tile, the preview must open; Escape, it must close; in the first round
# the header shows and hides.
keeps_answering() {
    local deadline=$((SECONDS + $1)) rounds=0 id x y top
    while [ "$SECONDS" -lt "$deadline" ]; do
        read -r id x y _ top <<<"$(main_window)" || { fail "$2: the main window is gone"; return 1; }
        xdotool windowactivate --sync "$id" >/dev/null 2>&1
        xdotool mousemove --sync "$x" "$y" click 1
        if ! poll 20 preview_open; then
            fail "$2: a click on a tile opened no preview after $rounds rounds (the window no longer answers)"
            return 1
        fi
        xdotool key --clearmodifiers Escape
        if ! poll 20 preview_closed; then
            fail "$2: Escape did not close the preview after $rounds rounds (the window no longer answers)"
            return 1
        fi
        # After the tile, not after a header control: a key pressed there keeps the header shown.
        # Once a case: finding the header's buttons walks the page's accessible tree, which costs
        # the loaded machine more than the clicks.
        if [ "$rounds" -eq 0 ]; then header_answers "$x" "$y" "$top" "$2" "$rounds" || return 1; fi
        rounds=$((rounds + 1))
        # Let the grid's videos start, stop and load between rounds, as a user looking around would.
        xdotool mousemove --sync $((x + 150)) $((y + 120))
        sleep 2
    done
    echo "$2: $rounds rounds answered"
}

frames_shown() { [ "$(colours_shown)" -ge 2000 ]; }

# The Library's type filter, picked in the header with the pointer as a user would.
choose_videos() {
    local id x y top
    read -r id x y _ top <<<"$(main_window)" || return 1
    # Only entering the top of the page shows the header.
    xdotool mousemove --sync "$x" "$y" mousemove --sync "$x" "$top"
    poll 20 button_at Videos >/dev/null || return 1
    read -r x y <<<"$(button_at Videos)" || return 1
    xdotool mousemove --sync "$x" "$y" click 1
    poll 20 button_at Videos --pressed >/dev/null
}

# Starts the program on the current home, does what $2 names (if anything) once the tiles show,
# and checks the window for a minute.
check_window() {
    start
    pid=$last_pid
    if ! wait_window "$pid" '^Quorvane$'; then
        fail "$1: no main window appeared"
        show_log
        stop "$pid"
        return
    fi
    if ! poll 90 frames_shown; then
        fail "$1: the tiles show no frames ($(colours_shown) colours in the window)"
        show_log
    fi
    if [ -n "${2:-}" ] && ! "$2"; then
        fail "$1: could not $2 (the window no longer answers)"
        show_log
        stop "$pid"
        return
    fi
    keeps_answering 60 "$1" || show_log
    poll 30 frames_shown || fail "$1: the tiles show no frames after a minute ($(colours_shown) colours in the window)"
    stop "$pid"
}

use_home videos
folder="$HOME/Videos"
make_videos "$folder" || give_up "cannot make the videos"
make_pictures "$HOME/Pictures" || give_up "cannot make the pictures"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0), ('$HOME/Pictures', 0)" || give_up "cannot store the folders"
# A light page, so that the preview's dark backdrop tells it apart.
set_setting theme '"light"'

echo "case: thirty videos at plain start"
check_window "plain start"

echo "case: the Videos filter"
check_window "Videos filter" choose_videos

echo "case: thirty videos in narrow columns with spacing"
set_setting tileGap true
set_setting minColumnWidth 100
check_window "narrow columns"

finish
