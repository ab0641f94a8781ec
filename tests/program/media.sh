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

finish
