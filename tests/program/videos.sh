#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`) with a folder of thirty
# short videos (H.264, VP9 and VP8, with and without sound, landscape, portrait and square, 3 to 20 s)
# as the newest items of a library that also holds older pictures, default settings: at plain
# start, then with the Library's Videos filter, then with narrow columns (about eleven in the
# window), the main window keeps answering for a minute: the header shows under the pointer and
# hides when the pointer leaves it and a key scrolls the grid, a click on a tile opens the preview
# and Escape closes it, again and again, and the tiles in view show their frames. A grid of
# autoplaying tiles whose pipelines are paused, seeked or unloaded before they settle freezes the
# web process for good, and with it the window. Then, with three clips that show their own position
# and shape as the newest items: no tile shows its frame stretched while they load, and clips
# scrolled a page away or to the end of the grid and back show at once, in the first picture of
# their tiles, a frame at their own shape, the one they then go on from, never an empty tile or
# their first frame before a jump.
# Usage: videos.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"
source "$here/clips.sh"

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

# --- Clips that come back into view ---
# Three clips that tell their own position and shape, the newest items, in portrait, square and
# landscape: one grey that brightens evenly from black at 0 s to 209 of 255 at 60 s, between a red
# band along the left edge and a blue one along the right, each an eighth of the width. A point in
# the middle of a tile says which frame it shows; the bands sit at the tile's edges only while the
# frame is drawn at its own shape (stretched wider, they leave the tile). Their index comes first, as
# streamed files have it: with it at the end, a clip at times stalls in the engine on its first
# frame for good once started, a fault of its own that would keep these clips from playing.
ramps=(tall.mp4 square.mp4 wide.mp4)
ramp_sizes=(720x1280 1080x1080 1280x720)
# The clips' luma 16 + 3 t becomes, in full-range RGB, 255 / 219 × 3 t.
grey_per_second=3.49
make_ramps() {
    local i
    mkdir -p "$1"
    for i in 0 1 2; do
        ffmpeg -nostdin -loglevel error -f lavfi \
            -i "color=c=black:s=${ramp_sizes[i]}:r=12:d=60,format=yuv420p,geq=lum='16+3*T':cb=128:cr=128" \
            -vf "drawbox=w=iw/8:h=ih:color=red:t=fill,drawbox=x=iw*7/8:w=iw/8:h=ih:color=blue:t=fill" \
            -c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +faststart "$1/${ramps[i]}" || return 1
        # Newest first: the first row of the grid.
        touch -d "@$(($(date +%s) - i))" "$1/${ramps[i]}"
    done
}

# The screen points watched: the badge of the tile below the first ramp's (a clip's, dark once the
# grid has drawn that part of itself, over a frame or over the empty tile; low enough to be clear of
# the page's header, which shows as the grid scrolls up), then, for each ramp's tile, points in its
# left band, its middle and its right band.
ramp_points() {
    local tiles name top left width height witness bands=""
    tiles="$(shown_tiles)" || return 1
    for name in "${ramps[@]}"; do
        read -r top left width height < <(awk -F '\t' -v name="$name" '$1 == name { print $2, $3, $4, $5 }' <<<"$tiles")
        [ -n "${height:-}" ] || return 1
        [ -n "${witness:-}" ] || witness="$(awk -F '\t' -v left="$left" -v below="$((top + height))" '
            $3 == left && $2 - below < 3 && below - $2 < 3 { print $3 + 14 "," $2 + 19; exit }' <<<"$tiles")"
        bands+=" $((left + width / 16)),$((top + height / 2)) $((left + width / 2)),$((top + height / 2))"
        bands+=" $((left + width - width / 16)),$((top + height / 2))"
    done
    [ -n "$witness" ] && echo "$witness$bands"
}

# What the ramps' tiles show over $1 seconds, a line every tenth of a second (see screen_points.py).
watch_ramps() { /usr/bin/python3 "$here/screen_points.py" "$1" 0.1 $points; }

# Judges what watch_ramps saw (on standard input), in the pictures where the ramps' row is drawn,
# for the moment named $1. With $2 "shape", no tile shows a frame stretched past its bands (plain
# grey where its left band belongs); with $2 "resume", every tile shows its clip at its shape (red
# band left, blue band right, grey between) and the frames it shows never go back: not from the
# first one shown, nor from the seconds in $3 when given (one a ramp). Only what two pictures in a
# row show counts: a picture may be taken while the window is half drawn. Prints what was wrong, or
# nothing.
judge_ramps() {
    awk -v moment="$1" -v mode="$2" -v since="${3:-}" -v gps="$grey_per_second" -v names="${ramps[*]}" '
        function grey(p) { split(p, c, ","); return (c[1] + c[2] + c[3]) / 3 }
        function red(p) { split(p, c, ","); return c[1] > 150 && c[2] < 100 && c[3] < 100 }
        function blue(p) { split(p, c, ","); return c[3] > 150 && c[1] < 100 && c[2] < 100 }
        function plain(p) { split(p, c, ","); return (c[1] - c[2]) ^ 2 < 256 && (c[2] - c[3]) ^ 2 < 256 }
        # The ramps row is drawn: the badge below is dark and every ramp tile shows plain grey between
        # its bands or where they belong (whatever was on screen before shows other colours there).
        function row_drawn() {
            if (grey($2) >= 200) return 0
            for (f = 3; f <= 9; f += 3)
                if (!plain($(f + 1)) || !(red($f) || plain($f)) || !(blue($(f + 2)) || plain($(f + 2)))) return 0
            return 1
        }
        BEGIN { split(since, most, " "); split(names, name, " ") }
        # Problem `what` of tile i in this picture: told once, when the picture before showed it too.
        function seen(what, text) {
            now[i, what] = 1
            if (before[i, what] && !told[i, what]++) print text
        }
        !row_drawn() { delete before; next }
        {
            drawn = 1
            delete now
            for (i = 1; i <= 3; i++) {
                f = 3 + (i - 1) * 3
                left = $f; middle = $(f + 1); right = $(f + 2)
                framed = grey(middle) < 200
                if (mode == "shape") {
                    if (framed && plain(left))
                        seen("stretched", sprintf("%s: at %s s the tile of %s shows its frame stretched (left %s, middle %s)", moment, $1, name[i], left, middle))
                    continue
                }
                if (!framed || !red(left) || !blue(right)) {
                    seen("wrong", sprintf("%s: at %s s the tile of %s shows no frame of its clip at its shape (left %s, middle %s, right %s)", moment, $1, name[i], left, middle, right))
                    continue
                }
                at = grey(middle) / gps
                if (!(i in most)) most[i] = at
                if (at < most[i] - 0.7) seen("back", sprintf("%s: at %s s the tile of %s shows %.1f s of its clip after %.1f s", moment, $1, name[i], at, most[i]))
                else if (at > most[i]) most[i] = at
            }
            delete before
            for (key in now) before[key] = 1
        }
        END { if (!drawn) printf "%s: the row of the ramps was never drawn\n", moment }'
}

# The seconds into its clip each ramp's tile shows now; fails while one shows no frame of its clip.
ramp_times() {
    watch_ramps 0.01 | awk -v gps="$grey_per_second" '
        { for (f = 3; f <= 9; f += 3) { split($f, l, ","); split($(f + 1), c, ",")
                                         if (l[1] < 150 || l[2] > 100) exit 1; printf "%.1f ", c[1] / gps } }'
}
# Every ramp has played past 2 s.
ramps_played() {
    local times
    times="$(ramp_times)" || return 1
    awk '{ for (i = 1; i <= 3; i++) if ($i < 2) exit 1 }' <<<"$times"
}

# Scrolls the grid with key $2 so that the ramps leave the view long enough to pause, leave their
# stills and let their pipelines go, brings them back with key $3 and judges what their tiles show
# in the 6 s after. With $4 "where they were", tiles that stay in the grid meanwhile pause once out
# of view and go on from there; tiles that leave the grid at once, still playing, come back with the
# still they last paused at.
away_and_back() {
    local before problems
    if ! poll 60 ramps_played; then
        # On a loaded machine the engine at times stalls a clip on its first frame for good, with
        # the page's part done (earlier versions alike): tiles made anew load their clips again.
        echo "$1: the ramps show $(ramp_times)s after a minute; their tiles are made anew"
        xdotool key --clearmodifiers End
        sleep 8
        xdotool key --clearmodifiers Home
        poll 60 ramps_played || fail "$1: the ramps did not play (they show $(ramp_times))"
    fi
    before="$(ramp_times)"
    xdotool key --clearmodifiers "$2"
    sleep 8
    xdotool key --clearmodifiers "$3"
    watch_ramps 6 >"$scratch/back.txt"
    echo "$1: the ramps were at ${before}s; $(wc -l <"$scratch/back.txt") pictures in the 6 s after their return"
    [ "${4:-}" = "where they were" ] || before=""
    problems="$(judge_ramps "$1" resume "$before" <"$scratch/back.txt")"
    [ -z "$problems" ] || fail "$problems"
}

echo "case: clips scrolled away and back show at once the frame they go on from, at their own shape"
# The ramps, six of the clips above and the pictures: no more clips than play at once, so the ramps
# play, and a grid long enough that its end is far from them.
clips="$folder" pictures="$HOME/Pictures"
use_home returning
make_ramps "$HOME/Ramps" || give_up "cannot make the ramps"
mkdir -p "$HOME/Clips"
ln "$clips"/clip[0-5].* "$HOME/Clips/" || give_up "cannot link the clips"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$HOME/Ramps', 0), ('$HOME/Clips', 0), ('$pictures', 0)" ||
    give_up "cannot store the folders"
set_setting theme '"light"'
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared"; }
points="$(poll 90 ramp_points)" || { show_log; give_up "the grid shows no tiles of the ramps"; }
id="$(windows_of "$pid" '^Quorvane$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$id")"
# The pointer on the window's title bar: no tile is hovered, and keys go to the page.
xdotool windowactivate --sync "$id" mousemove --sync $((X + WIDTH / 2)) $((Y + 10))
# While they load and start, no tile shows its frame stretched.
watch_ramps 15 >"$scratch/start.txt"
problems="$(judge_ramps "at start" shape <"$scratch/start.txt")"
[ -z "$problems" ] || fail "$problems"
away_and_back "a page away" Page_Down Page_Up "where they were"
away_and_back "far away" End Home
stop "$pid"

finish
