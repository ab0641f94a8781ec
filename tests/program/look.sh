#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`), looked at: floating
# surfaces stay readable over a busy picture on an engine that draws no backdrop blur, and a video
# recorded in portrait (stored landscape, turned by its track header) is shown upright.
# Usage: look.sh <path of the quorvane program>
set -uo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

# The main window's content origin and size as "x y width height".
window_box() {
    local id
    id="$(windows_of "$1" '^Quorvane$' | head -1)"
    [ -n "$id" ] || return 1
    xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# The bounding box "WxH+X+Y" of the pixels of shot $1 near colour $2 (within $3, 20 % unless
# given), or nothing.
box_of() {
    convert "$1" -fuzz "${3:-20%}" -fill black +opaque "$2" -fill white -opaque "$2" -trim -format '%wx%h+%X+%Y' info: 2>/dev/null |
        grep -v '^1x1+'
}

# Waits until a well-coloured patch of the busy picture is on screen (many colours in the tile).
picture_shown() {
    import -window root "$shot" 2>/dev/null || return 1
    local colours
    colours="$(convert "$shot" -crop "200x200+$((wx + 20))+$((wy + 20))" +repage -format '%k' info:)"
    [ "$colours" -ge 3000 ]
}

echo "case: a tile's menu over a busy picture is drawn on the theme's surface colour while a toast shows"
use_home glass
folder="$HOME/Media"
mkdir -p "$folder"
# Fine-grained colour noise: whatever shows through a surface changes its colour from pixel to pixel.
convert -size 900x1400 xc: +noise Random -blur 0x1 "$folder/busy.png" || fail "cannot make the picture"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || fail "cannot store the folder"
set_setting theme '"dark"'
# WebKit's shared-memory renderer, which it falls back to where its DMA-BUF renderer cannot run,
# draws no backdrop blur: the case the opaque surfaces are for.
WEBKIT_DISABLE_DMABUF_RENDERER=1 start
pid=$last_pid
shot="$HOME/screen.png"
if wait_window "$pid" '^Quorvane$' && read -r wx wy ww wh < <(window_box "$pid") && poll 90 picture_shown; then
    # Copy the path from the tile's menu (its third entry, under the title row), which shows a
    # toast, then open the menu again over the picture while the toast is up.
    cx=$((wx + 40)) cy=$((wy + 90))
    xdotool mousemove "$cx" "$cy" click 3
    sleep 1
    xdotool mousemove "$((cx + 60))" "$((cy + 118))" click 1
    sleep 0.3
    xdotool mousemove "$cx" "$cy" click 3
    sleep 0.8
    # The toast: a capsule of the surface colour at the bottom centre, on the page background; a
    # loaded machine may draw it a moment later, while the menu stays open.
    toast_shown() {
        import -window root "$shot" 2>/dev/null || return 1
        convert "$shot" -crop "400x60+$((wx + ww / 2 - 200))+$((wy + wh - 70))" +repage "$HOME/toast.png"
        [ -n "$(box_of "$HOME/toast.png" 'rgb(22,23,26)' 2%)" ]
    }
    poll 5 toast_shown || fail "no toast shows while the menu is open"
    cp "$shot" "${LOOK_SHOTS:-$scratch}/menu-over-picture.png" 2>/dev/null || true
    # The right end of the menu's title row: plain surface, no text (the file name is short).
    menu_patch="30x10+$((cx + 165))+$((cy + 12))"
    read -r mean max < <(distance_from "$shot" "$menu_patch" 22,23,26)
    if [ "$mean" = none ] || awk -v m="$mean" -v x="$max" 'BEGIN { exit !(m > 6 || x > 16) }'; then
        fail "the menu's background is not the surface colour over the picture: mean distance $mean, largest $max"
    fi
else
    fail "the picture did not show in the main window"
    show_log
fi
stop "$pid"

# A clip whose upright picture is blue with a red square in its top-left corner, stored turned a
# quarter (as phones store portrait video) with the track header saying how to turn it back.
make_turned_clip() {
    local plain="$scratch/plain.mp4"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=blue:s=360x640:r=10:d=3" \
        -vf "drawbox=x=0:y=0:w=120:h=120:color=red:t=fill,transpose=1" -c:v libx264 -pix_fmt yuv420p "$plain" &&
        ffmpeg -nostdin -loglevel error -y -i "$plain" -c copy -metadata:s:v:0 rotate=90 "$1"
}

# The red square lies at the top-left corner of the blue picture: "ok", or what was seen.
upright_in() {
    local red blue
    red="$(box_of "$1" 'rgb(255,0,0)')"
    blue="$(box_of "$1" 'rgb(0,0,255)')"
    [ -n "$red" ] && [ -n "$blue" ] || { echo "red ${red:-none}, blue ${blue:-none}"; return 1; }
    local rx ry bx by
    rx="$(cut -d+ -f2 <<<"$red")" ry="$(cut -d+ -f3 <<<"$red")"
    bx="$(cut -d+ -f2 <<<"$blue")" by="$(cut -d+ -f3 <<<"$blue")"
    local dx=$((rx - bx)) dy=$((ry - by))
    if [ "${dx#-}" -le 6 ] && [ "${dy#-}" -le 6 ]; then echo ok; return 0; fi
    echo "red at $red, picture at $blue"
    return 1
}

echo "case: a portrait clip stored turned a quarter shows upright in the grid and in the preview"
use_home turned
folder="$HOME/Media"
mkdir -p "$folder"
make_turned_clip "$folder/portrait.mp4" || fail "cannot make the clip"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || fail "cannot store the folder"
set_setting libraryVideoPlayback '"poster"'
start
pid=$last_pid
shot="$HOME/screen.png"
tile_seen() {
    import -window root "$shot" 2>/dev/null || return 1
    [ -n "$(box_of "$shot" 'rgb(0,0,255)')" ]
}
if wait_window "$pid" '^Quorvane$' && read -r wx wy ww wh < <(window_box "$pid") && poll 90 tile_seen; then
    sleep 1
    import -window root "$shot"
    cp "$shot" "${LOOK_SHOTS:-$scratch}/turned-tile.png" 2>/dev/null || true
    seen="$(upright_in "$shot")" || fail "the grid's tile is not upright: $seen; catalogue: $(sql "SELECT width, height FROM media")"
    blue="$(box_of "$shot" 'rgb(0,0,255)')"
    xdotool mousemove "$(($(cut -d+ -f2 <<<"$blue") + 60))" "$(($(cut -d+ -f3 <<<"$blue") + 200))" click 1
    sleep 2
    import -window root "$shot"
    cp "$shot" "${LOOK_SHOTS:-$scratch}/turned-preview.png" 2>/dev/null || true
    seen="$(upright_in "$shot")" || fail "the preview is not upright: $seen"
else
    fail "the clip did not show in the main window"
    show_log
fi
stop "$pid"

finish
