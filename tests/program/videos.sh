#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`) with a folder of thirty
# short videos (H.264 and VP9, with and without sound, landscape, portrait and square, 3 to 20 s)
# as the whole library, default settings: at plain start, then with narrow columns (about eleven in
# the window), the main window keeps answering for a minute: a click on a tile opens the preview and
# Escape closes it, again and again, and the tiles in view show their frames. A grid of autoplaying
# tiles whose pipelines are paused, seeked or unloaded before they settle freezes the web process
# for good, and with it the window.
# Usage: videos.sh <path of the quorvane program>
set -uo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

export LANGUAGE=en
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# Thirty clips of a moving test picture, the sizes and lengths of phone and camera videos.
make_videos() {
    local folder="$1" sizes=(1280x720 720x1280 1080x1080 1920x1080 640x360 480x854 1920x800) lengths=(3 5 8 12 20 4 6)
    mkdir -p "$folder"
    local i size length codec sound name
    for i in $(seq 0 29); do
        size=${sizes[$((i % 7))]}
        length=${lengths[$((i % 7))]}
        if [ $((i % 2)) -eq 0 ]; then
            codec=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p) name="clip$i.mp4" sound=(-c:a aac)
        else
            codec=(-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 200k) name="clip$i.webm" sound=(-c:a libopus)
        fi
        if [ $((i % 3)) -eq 0 ]; then
            ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=s=$size:r=12:d=$length" -f lavfi -i "sine=f=440:d=$length" \
                "${codec[@]}" "${sound[@]}" -shortest "$folder/$name" || return 1
        else
            ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=s=$size:r=12:d=$length" "${codec[@]}" -an "$folder/$name" || return 1
        fi
    done
}

# The main window's id, a point on the screen over the grid's first rows (thirty tiles in narrow
# columns fill only the top of the window) and its geometry for `import -crop`.
main_window() {
    local id
    id="$(windows_of "$pid" '^Quorvane$' | head -1)"
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$id $((X + WIDTH / 2)) $((Y + HEIGHT * 18 / 100)) ${WIDTH}x${HEIGHT}+$X+$Y"
}

shot="$scratch/window.png"

# A picture of the main window alone (the screen around it is black, like the preview's backdrop).
window_shot() {
    local id x y geometry
    read -r id x y geometry <<<"$(main_window)" || return 1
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

# For $1 seconds: click a tile, the preview must open; Escape, it must close.
keeps_answering() {
    local deadline=$((SECONDS + $1)) rounds=0 id x y
    while [ "$SECONDS" -lt "$deadline" ]; do
        read -r id x y _ <<<"$(main_window)" || { fail "$2: the main window is gone"; return 1; }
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
        rounds=$((rounds + 1))
        # Let the grid's videos start, stop and load between rounds, as a user looking around would.
        xdotool mousemove --sync $((x + 150)) $((y + 120))
        sleep 2
    done
    echo "$2: $rounds rounds answered"
}

frames_shown() { [ "$(colours_shown)" -ge 2000 ]; }

# Starts the program on the current home and checks the window for a minute.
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
    keeps_answering 60 "$1" || show_log
    poll 30 frames_shown || fail "$1: the tiles show no frames after a minute ($(colours_shown) colours in the window)"
    stop "$pid"
}

use_home videos
folder="$HOME/Videos"
make_videos "$folder" || give_up "cannot make the videos"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || give_up "cannot store the folder"
# A light page, so that the preview's dark backdrop tells it apart.
set_setting theme '"light"'

echo "case: thirty videos at plain start"
check_window "plain start"

echo "case: thirty videos in narrow columns with spacing"
set_setting tileGap true
set_setting minColumnWidth 100
check_window "narrow columns"

finish
