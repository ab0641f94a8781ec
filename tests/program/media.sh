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
    convert "$1" -alpha off -fuzz 8% +transparent "$2" -alpha extract -format '%[fx:round(mean*w*h)]' info:
}

# Both colours fill at least a good part of a tile (a tile is well over 100 × 100 pixels).
both_on_screen() {
    import -window root "$shot" 2>/dev/null || return 1
    [ "$(pixels_of "$shot" "$picture_colour")" -ge 5000 ] && [ "$(pixels_of "$shot" "$video_colour")" -ge 5000 ]
}

echo "case: a catalogued picture and video show in the main window"
use_home media
folder="$HOME/Media"
mkdir -p "$folder"
convert -size 320x240 "xc:$picture_colour" "$folder/picture.png" || fail "cannot make the picture"
ffmpeg -loglevel error -f lavfi -i "color=c=0x00ffff:s=320x240:r=10:d=2" -c:v libx264 -pix_fmt yuv420p \
    "$folder/video.mp4" || fail "cannot make the video"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || fail "cannot store the folder"
start
pid=$last_pid
shot="$HOME/screen.png"
if wait_window "$pid" '^Quorvane$'; then
    poll 120 both_on_screen || fail "the grid does not show both files: picture pixels $(pixels_of "$shot" "$picture_colour"),
        video pixels $(pixels_of "$shot" "$video_colour"); catalogue: $(sql "SELECT kind, width, height FROM media")"
else
    fail "no main window appeared"
fi
stop "$pid"

finish
