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
half_colour="rgb(0,255,0)"
icon_colour="rgb(255,128,0)"
# The failed look's picture icon: the dark theme's tertiary text colour, which the page's header
# uses too; the icon is looked for below the header (in a tile) or in the window's middle (in the
# preview).
failed_icon_colour="rgb(125,128,136)"

# The geometry (WxH+X+Y) of the box round every pixel of colour $2 in shot $1.
box_of() {
    convert "$1" -alpha off -fuzz 8% -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info: 2>/dev/null
}

# Tiles: the whole JPEG and the PNG and the icon named .jpg are shown, the cut one's tile carries the
# failed icon and nothing of its picture is painted. $1: the main window's top on the screen.
tiles_look_right() {
    import -window root "$shot" 2>/dev/null || return 1
    convert "$shot" -chop "0x$(($1 + 200))" "$below_header" || return 1
    [ "$(pixels_of "$shot" "$picture_colour")" -ge 5000 ] && [ "$(pixels_of "$shot" "$half_colour")" -ge 5000 ] &&
        [ "$(pixels_of "$shot" "$icon_colour")" -ge 5000 ] &&
        [ "$(pixels_of "$below_header" "$failed_icon_colour")" -ge 20 ] && [ "$(pixels_of "$shot" "$cut_colour")" -lt 100 ]
}

# The preview shows the picture $1 (a colour) across the window's middle, or, for "failed", the
# failed icon there and nothing of the cut picture. The rest: the window's geometry (x y w h).
preview_shows() {
    local want="$1" x="$2" y="$3" w="$4" h="$5"
    import -window root "$shot" 2>/dev/null || return 1
    if [ "$want" = failed ]; then
        convert "$shot" -crop "80x80+$((x + w / 2 - 40))+$((y + h / 2 - 40))" +repage "$middle" || return 1
        [ "$(pixels_of "$middle" "$failed_icon_colour")" -ge 20 ] && [ "$(pixels_of "$shot" "$cut_colour")" -lt 100 ]
    else
        # Just above the middle: a shown picture covers it (the PNG's opaque half is its upper half).
        convert "$shot" -crop "100x40+$((x + w / 2 - 50))+$((y + h / 2 - 60))" +repage "$middle" || return 1
        [ "$(pixels_of "$middle" "$want")" -ge 3900 ]
    fi
}

# The engine fires load for a JPEG that ends early and paints only what arrived (here its top
# half), so the page itself must find the missing part, which it does by reading the pixels. A
# healthy PNG saved as .jpg whose lower half is transparent looks the same to that check, so the
# page may read pixels only of what the asset server knows is a JPEG by its content; the PNG is
# loaded plainly and shown as it is. The whole JPEG is read the same way, so it shows that the
# page may read those pixels. The cut one is tall, so its tile's centre lies well below the
# header. In the preview, browsed from the newest (the whole JPEG) to the oldest and back, each
# looks the same as its tile; the way back loads the PNG again after its plain load.
expect_looks_by_content() {
    local folder="$HOME/Media"
    mkdir -p "$folder"
    convert -size 320x240 "xc:$picture_colour" "$folder/whole.jpg" || fail "cannot make the whole picture"
    # Its height a multiple of the check's 8-pixel sample, so that shrinking it blurs no row across the edge.
    convert -size 320x128 "xc:$half_colour" -size 320x128 xc:none -append "PNG32:$folder/half.jpg" ||
        fail "cannot make the half transparent picture"
    # An icon, which the engine draws with its transparency, begins with bytes the server does not
    # know; only its name says JPEG. The oldest, so that the preview's walk below never reaches it.
    convert -size 256x128 "xc:$icon_colour" -size 256x128 xc:none -append "ICO:$folder/icon.jpg" ||
        fail "cannot make the icon"
    convert -size 600x1200 "xc:$cut_colour" -quality 100 "$HOME/cut.jpg" || fail "cannot make the cut picture"
    head -c "$(($(stat -c %s "$HOME/cut.jpg") / 2))" "$HOME/cut.jpg" >"$folder/cut.jpg"
    touch -d "4 minutes ago" "$folder/icon.jpg"
    touch -d "3 minutes ago" "$folder/cut.jpg"
    touch -d "2 minutes ago" "$folder/half.jpg"
    touch -d "1 minute ago" "$folder/whole.jpg"
    make_catalogue
    set_setting theme '"dark"'
    sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || fail "cannot store the folder"
    start
    local pid=$last_pid
    shot="$HOME/screen.png"
    below_header="$HOME/below-header.png"
    middle="$HOME/middle.png"
    if ! wait_window "$pid" '^Quorvane$'; then
        fail "no main window appeared"
        show_log
        stop "$pid"
        return
    fi
    local window geometry
    window="$(windows_of "$pid" '^Quorvane$' | head -n 1)"
    geometry="$(xdotool getwindowgeometry --shell "$window")"
    local top left width height
    left="$(sed -n 's/^X=//p' <<<"$geometry")"
    top="$(sed -n 's/^Y=//p' <<<"$geometry")"
    width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
    if ! poll 90 tiles_look_right "${top:-0}"; then
        fail "the tiles do not look as their files are: whole picture pixels $(pixels_of "$shot" "$picture_colour"),
            PNG named .jpg pixels $(pixels_of "$shot" "$half_colour"), icon named .jpg pixels $(pixels_of "$shot" "$icon_colour"),
            failed icon pixels $(pixels_of "$below_header" "$failed_icon_colour"),
            cut picture pixels $(pixels_of "$shot" "$cut_colour")"
        show_log
        stop "$pid"
        return
    fi
    # The whole JPEG's tile, clicked in its middle, opens the preview.
    local box
    box="$(box_of "$shot" "$picture_colour")"
    if [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
        xdotool mousemove $((BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) $((BASH_REMATCH[4] + BASH_REMATCH[2] / 2)) click 1
    else
        fail "the whole picture's tile was not found on screen ($box)"
    fi
    local step key want seen
    for step in "none $picture_colour" "Right $half_colour" "Right failed" "Left $half_colour"; do
        read -r key want <<<"$step"
        [ "$key" = none ] || xdotool key --clearmodifiers "$key"
        if ! poll 30 preview_shows "$want" "$left" "$top" "$width" "$height"; then
            # "failed" names a look, not a colour to count.
            seen="none counted"
            [ "$want" = failed ] || seen="$(pixels_of "$middle" "$want")"
            fail "the preview does not show $want after the key $key: picture pixels in its middle $seen,
                icon pixels there $(pixels_of "$middle" "$failed_icon_colour"), cut picture pixels $(pixels_of "$shot" "$cut_colour")"
            show_log
            break
        fi
        # A picture checked after it loaded may still turn to the failed look.
        if [ "$want" != failed ]; then
            sleep 1
            preview_shows "$want" "$left" "$top" "$width" "$height" || fail "the preview's picture $want turned to something else"
        fi
    done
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

echo "case: a JPEG cut short shows the failed look in its tile and the preview; a whole one and a PNG named .jpg whose lower half is transparent show"
use_home cut
expect_looks_by_content

finish
