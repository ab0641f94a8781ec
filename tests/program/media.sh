#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`): a picture and a video in
# a folder the catalogue holds are scanned at start-up and reach the main window's grid through the
# loopback asset server. Each file is one solid colour nothing else on screen has (the grid shows a
# video's frame at 0.1 s), so the colour on screen is the file's bytes having come through.
# Usage: media.sh <path of the quorvane program>
set -uo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

picture_colour="rgb(255,0,255)"
video_colour="rgb(0,255,255)"

# How many pixels of the screen shot $1 have the colour $2 (give or take the video's colour
# conversion and the tile's edges).
pixels_of() {
    convert "$1" -precision 12 -alpha off -fuzz 8% +transparent "$2" -alpha extract -format '%[fx:round(mean*w*h)]' info:
}

# Both colours fill at least a good part of a tile (a tile is well over 100 × 100 pixels).
both_on_screen() {
    import -window root "$shot" 2>/dev/null || return 1
    [ "$(pixels_of "$shot" "$picture_colour")" -ge 5000 ] && [ "$(pixels_of "$shot" "$video_colour")" -ge 5000 ]
}

# Shows the grid of the current home's catalogue, with a picture and a video in it, through the
# asset server, in the environment the caller set.
expect_both_shown() {
    local folder="$HOME/Media"
    mkdir -p "$folder"
    convert -size 320x240 "xc:$picture_colour" "$folder/picture.png" || fail "cannot make the picture"
    ffmpeg -nostdin -loglevel error -f lavfi -i "color=c=0x00ffff:s=320x240:r=10:d=2" -c:v libx264 -pix_fmt yuv420p \
        "$folder/video.mp4" || fail "cannot make the video"
    make_catalogue
    sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || fail "cannot store the folder"
    start
    local pid=$last_pid
    shot="$HOME/screen.png"
    if wait_window "$pid" '^Quorvane$'; then
        if ! poll 90 both_on_screen; then
            fail "the grid does not show both files: picture pixels $(pixels_of "$shot" "$picture_colour"),
                video pixels $(pixels_of "$shot" "$video_colour"); catalogue: $(sql "SELECT kind, width, height FROM media")"
            echo "--- the screen's most common colours:" >&2
            convert "$shot" -format %c histogram:info:- 2>/dev/null | sort -rn | head -n 6 >&2
            show_log
        fi
    else
        fail "no main window appeared"
        show_log
    fi
    stop "$pid"
}

cut_colour="rgb(255,255,0)"
# The failed tile's picture icon: the dark theme's tertiary text colour, which the page's header
# uses too; the icon is looked for below the header.
failed_icon_colour="rgb(125,128,136)"

# The whole JPEG is shown, the failed tile's icon is drawn and nothing of the cut one is painted.
# $1: the main window's top on the screen.
cut_short_failed() {
    import -window root "$shot" 2>/dev/null || return 1
    convert "$shot" -chop "0x$(($1 + 200))" "$below_header" || return 1
    [ "$(pixels_of "$shot" "$picture_colour")" -ge 5000 ] && [ "$(pixels_of "$below_header" "$failed_icon_colour")" -ge 20 ] &&
        [ "$(pixels_of "$shot" "$cut_colour")" -lt 100 ]
}

# The engine fires load for a JPEG that ends early and paints only what arrived (here its top
# half), so the page itself must find the missing part. The whole JPEG beside it is read through
# the asset server in the same way, so it shows that the page may read those pixels. The cut one
# is tall, so its tile's centre lies well below the header.
expect_cut_short_failed() {
    local folder="$HOME/Media"
    mkdir -p "$folder"
    convert -size 320x240 "xc:$picture_colour" "$folder/whole.jpg" || fail "cannot make the whole picture"
    convert -size 600x1200 "xc:$cut_colour" -quality 100 "$HOME/cut.jpg" || fail "cannot make the cut picture"
    head -c "$(($(stat -c %s "$HOME/cut.jpg") / 2))" "$HOME/cut.jpg" >"$folder/cut.jpg"
    make_catalogue
    set_setting theme '"dark"'
    sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || fail "cannot store the folder"
    start
    local pid=$last_pid
    shot="$HOME/screen.png"
    below_header="$HOME/below-header.png"
    if wait_window "$pid" '^Quorvane$'; then
        local top
        top="$(xdotool getwindowgeometry --shell "$(windows_of "$pid" '^Quorvane$' | head -n 1)" | sed -n 's/^Y=//p')"
        if ! poll 90 cut_short_failed "${top:-0}"; then
            fail "the cut JPEG's tile does not look failed: whole picture pixels $(pixels_of "$shot" "$picture_colour"),
                icon pixels $(pixels_of "$below_header" "$failed_icon_colour"), cut picture pixels $(pixels_of "$shot" "$cut_colour")"
            show_log
        fi
    else
        fail "no main window appeared"
        show_log
    fi
    stop "$pid"
}

# Whatever proxy the machine running the tests names is not part of the first case.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

echo "case: a catalogued picture and video show in the main window"
use_home media
expect_both_shown

echo "case: an HTTP proxy named in the environment does not come between the page and its pictures"
use_home proxy
# Nothing listens on the discard port: a request sent to this proxy fails.
export http_proxy="http://127.0.0.1:9" HTTP_PROXY="http://127.0.0.1:9" all_proxy="http://127.0.0.1:9"
expect_both_shown
unset http_proxy HTTP_PROXY all_proxy

echo "case: a JPEG cut short shows the failed look on its tile, a whole one beside it shows"
use_home cut
expect_cut_short_failed

finish
