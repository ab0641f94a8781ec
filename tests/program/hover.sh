#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`) with a screenful of clips
# that play only under the pointer (the Library's "hover" setting). A clip paused as the pointer
# leaves shows the frame where it paused, lets its pipeline go, and under the pointer again goes on
# from that frame, not from its start. Then the pointer runs over the clips for a minute, entering
# and leaving several a second and coming back to each, so that their pipelines are built, let go
# and built again, many before they have settled: afterwards a click still opens the preview,
# Escape closes it and a clip under the pointer still plays. A pipeline flushed before it settles
# freezes the web process for good, and with it the window. Last, in the narrowest columns, where
# the name's scrim covers nearly all of a tile, the clip plays wherever on its tile the pointer
# is, and a click on its name still opens it.
# Usage: hover.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"
source "$here/clips.sh"

export LANGUAGE=en
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# A clip that tells its own position: one grey that brightens evenly from black at 0 s to light
# grey at 30 s, so a patch of its tile on a screen shot says which frame is shown.
ramp=ramp.mp4
ramp_seconds=30
make_ramp() {
    ffmpeg -nostdin -loglevel error -f lavfi \
        -i "color=c=black:s=640x360:r=24:d=$ramp_seconds,format=yuv420p,geq=lum='16+7*T':cb=128:cr=128" \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$1"
}
# The clip's luma 16 + 7 t becomes, in full-range RGB, 255 / 219 × 7 t.
grey_per_second=8.15

# Thirty clips of the reproduction's sizes, lengths and codecs: seven made, each copied to several
# files (every tile builds its own pipeline all the same), older than the ramp, the first tile.
make_videos() {
    local folder="$1" i from
    for i in $(seq 0 6); do make_clip "$i" "$folder" || return 1; done
    for i in $(seq 7 29); do
        from="$(ls "$folder"/clip$((i % 7)).*)"
        cp "$from" "$folder/clip$i.${from##*.}" || return 1
    done
    touch -d '-1 hour' "$folder"/clip*
    make_ramp "$folder/$ramp"
}

preview_open() { button_at "Close preview" >/dev/null; }
# Only a page that answered that the preview's button is not there counts as closed.
preview_closed() {
    button_at "Close preview" >/dev/null 2>&1
    [ $? -eq 1 ]
}

# The screen box of the tile named $1 ("left top width height").
tile_box() {
    shown_tiles | awk -F '\t' -v name="$1" '$1 == name { print $3, $2, $4, $5; found = 1 } END { exit !found }'
}
# The screen position of the middle of the tile named $1 ("x y").
tile_middle() {
    local box left top width height
    box="$(tile_box "$1")" || return 1
    read -r left top width height <<<"$box"
    echo "$((left + width / 2)) $((top + height / 2))"
}

# How far into the ramp its tile shows, in seconds, from a patch at the tile's middle (the badge
# is at the top left, the file name at the bottom).
ramp_x=0 ramp_y=0
ramp_at() {
    import -window root -crop 30x30+$((ramp_x - 15))+$((ramp_y - 15)) +repage "$scratch/patch.png" 2>/dev/null || { echo -1; return; }
    convert "$scratch/patch.png" -colorspace gray -format "%[fx:mean*255/$grey_per_second]" info: |
        awk '{ printf "%.1f\n", $1 }'
}
# Whether $1 is at least $2 (decimal numbers).
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }
ramp_past() { at_least "$(ramp_at)" "$1"; }
# The ramp's tile shows the same frame half a second apart: it has paused.
ramp_still() {
    local first
    first="$(ramp_at)"
    sleep 0.5
    [ "$(ramp_at)" = "$first" ]
}
# The ramp's tile shows another frame than $1 s: it plays.
ramp_moved() { [ "$(ramp_at)" != "$1" ]; }
# The ramp's tile shows its first frame: the clip, not the tile's light placeholder.
ramp_shown() { ! at_least "$(ramp_at)" 1; }

# The media pipelines' threads in the main window's page process, about ten a pipeline: they are
# named after the element and pad they run ("multiqueue0:src", "vqueue:src"), cut to 15 bytes.
page=""
media_threads() { cat "/proc/$page/task/"*/comm 2>/dev/null | grep -cE '^[a-z0-9_-]+:(s|sr|src|si|sin|sink)?$'; }
# Fewer than a pipeline's threads are left (a source's own thread may outlive its pipeline a while).
pipelines_gone() { [ "$(media_threads)" -le 3 ]; }

# The pointer away from every window.
pointer_away() { xdotool mousemove --sync 2 2; }

use_home hover
folder="$HOME/Videos"
make_videos "$folder" || give_up "cannot make the clips"
make_catalogue
sql "INSERT INTO folders (path, added_at) VALUES ('$folder', 0)" || give_up "cannot store the folder"
set_setting libraryVideoPlayback '"hover"'
# A light page: its bright placeholders are not taken for the ramp's first, black frame.
set_setting theme '"light"'

pointer_away
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared"; }
poll 90 tile_middle "$ramp" >/dev/null || { show_log; give_up "the grid shows no tile of the ramp clip"; }
read -r ramp_x ramp_y <<<"$(tile_middle "$ramp")"
poll 60 ramp_shown || give_up "the ramp clip's tile shows no frame (at $(ramp_at) s)"
page="$(pgrep -P "$pid" WebKitWebProces | head -1)"
[ -n "$page" ] || give_up "no page process found"
# Every tile's clip loads for its first frame and then lets its pipeline go.
poll 90 pipelines_gone || give_up "the clips kept their pipelines after their first frames ($(media_threads) threads)"

echo "case: a clip paused and without its pipeline goes on from where it paused"
xdotool mousemove --sync "$ramp_x" "$ramp_y"
poll 40 ramp_past 7 || fail "the clip under the pointer did not play on to 7 s (at $(ramp_at) s)"
playing_threads="$(media_threads)"
pointer_away
poll 10 ramp_still || fail "the clip went on playing after the pointer left"
paused_at="$(ramp_at)"
echo "paused at $paused_at s; its pipeline ran $playing_threads threads"
# Out of the playing set for more than two seconds, its pipeline goes.
sleep 3
poll 15 pipelines_gone || fail "the paused clip kept its pipeline ($(media_threads) threads)"
still_at="$(ramp_at)"
echo "without its pipeline the tile shows $still_at s"
awk -v a="$still_at" -v b="$paused_at" 'BEGIN { d = a - b; exit !(d < 0.6 && d > -0.6) }' ||
    fail "without its pipeline the tile shows $still_at s, not the frame where it paused ($paused_at s)"
# Under the pointer again, watched until it has played a second on: the lowest frame shown on the
# way tells a clip that went on from one that started again.
xdotool mousemove --sync "$ramp_x" "$ramp_y"
lowest="$paused_at" shown="$paused_at" until=$((SECONDS + 30))
goal="$(awk -v a="$paused_at" 'BEGIN { print a + 1 }')"
while ! at_least "$shown" "$goal" && [ "$SECONDS" -lt "$until" ]; do
    shown="$(ramp_at)"
    at_least "$shown" "$lowest" || lowest="$shown"
done
echo "under the pointer again: from $lowest s at the lowest to $shown s"
at_least "$shown" "$goal" || fail "the clip did not play on from $paused_at s (it shows $shown s)"
at_least "$lowest" "$(awk -v a="$paused_at" 'BEGIN { print a - 1 }')" ||
    fail "the clip started again from $lowest s instead of going on from $paused_at s"
pointer_away

echo "case: the pointer runs over the clips for a minute"
tiles="$(shown_tiles)" || give_up "the page does not answer before the pointer runs"
echo "$(wc -l <<<"$tiles") tiles on screen"
# A path over the tiles, the same every run: mostly quick passes along a line across several
# tiles in steps of 30 ms, and stops on one tile of 0.05 to 2.5 s, so that some clips are left
# while their pipeline still loads and others play, pause and are visited again after they let
# their pipeline go.
/usr/bin/python3 - "$tiles" >"$scratch/path.xdo" <<'EOF'
import random, sys

tiles = [line.split("\t") for line in sys.argv[1].splitlines() if line]
boxes = [tuple(int(v) for v in tile[1:5]) for tile in tiles]
rng = random.Random(7)


def point(box):
    top, left, width, height = box
    return left + rng.randint(width // 5, width * 4 // 5), top + rng.randint(height // 5, height * 4 // 5)


elapsed = 0.0
while elapsed < 60:
    if rng.random() < 0.6:
        (x0, y0), (x1, y1) = point(rng.choice(boxes)), point(rng.choice(boxes))
        steps = rng.randint(6, 16)
        for step in range(steps + 1):
            print(f"mousemove {x0 + (x1 - x0) * step // steps} {y0 + (y1 - y0) * step // steps}")
            print("sleep 0.03")
            elapsed += 0.03
    else:
        x, y = point(rng.choice(boxes))
        dwell = rng.choice([0.05, 0.1, 0.2, 0.4, 0.8, 1.5, 2.5])
        print(f"mousemove {x} {y}")
        print(f"sleep {dwell}")
        elapsed += dwell
EOF
echo "$(grep -c mousemove "$scratch/path.xdo") pointer moves"
(while :; do media_threads; sleep 0.5; done) >"$scratch/threads.log" &
watcher=$!
started+=("$watcher")
xdotool - <"$scratch/path.xdo"
kill "$watcher"
wait "$watcher" 2>/dev/null
pointer_away
most="$(sort -n "$scratch/threads.log" | tail -n 1)"
echo "the clips' pipelines ran up to $most threads at once while the pointer ran"
[ "${most:-0}" -ge 8 ] || fail "the clips under the pointer built no pipelines (at most $most threads)"
# Once none plays, every clip lets its pipeline go: none is left stuck before it settled.
poll 30 pipelines_gone || fail "the clips kept pipelines after the pointer left ($(media_threads) threads)"

echo "case: afterwards the window still answers and a clip under the pointer still plays"
tiles="$(shown_tiles)" || give_up "the page no longer answers after the pointer ran (the web process is stuck)"
count="$(wc -l <<<"$tiles")"
for line in 2 $((count / 2)) $((count - 1)); do
    name="$(sed -n "${line}p" <<<"$tiles" | cut -f 1)"
    middle="$(tile_middle "$name")" || { fail "the tile $name is no longer on screen"; continue; }
    read -r x y <<<"$middle"
    xdotool mousemove --sync "$x" "$y" click 1
    poll 20 preview_open || { fail "a click on $name opened no preview (the window no longer answers)"; break; }
    xdotool key --clearmodifiers Escape
    poll 20 preview_closed || { fail "Escape did not close the preview of $name (the window no longer answers)"; break; }
done
xdotool mousemove --sync "$ramp_x" "$ramp_y"
before="$(ramp_at)"
poll 20 ramp_moved "$before" || fail "the clip under the pointer no longer plays (it stays at $before s)"
echo "the ramp clip under the pointer: $before s, then $(ramp_at) s"
pointer_away
stop "$pid"

echo "case: in the narrowest columns the clip plays wherever the pointer is on its tile"
# The ramp alone, so that the start does not wait for thirty clips' first frames.
rm -f "$folder"/clip*
sql "DELETE FROM media WHERE path <> '$folder/$ramp'" || give_up "cannot leave the ramp clip alone"
set_setting minColumnWidth 100
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared in the narrowest columns"; }
poll 90 tile_box "$ramp" >/dev/null || { show_log; give_up "the narrowest columns show no tile of the ramp clip"; }
read -r left top width height <<<"$(tile_box "$ramp")"
echo "the ramp clip's tile: ${width}x$height at $left,$top"
# The patch read lies along the tile's bottom edge, below the badge (8 pixels in from the top
# left, 22 high), which reaches the middle of so low a tile; under the pointer the scrim dims it
# evenly.
ramp_x=$((left + width / 2)) ramp_y=$((top + height - 15))
poll 60 ramp_shown || give_up "the ramp clip's narrow tile shows no frame (at $(ramp_at) s)"
# Each from outside the tile (a move to where the pointer already is waits long for nothing).
for spot in "badge $((left + 14)) $((top + 14))" "middle $ramp_x $((top + height / 2))" "name $ramp_x $((top + height - 5))"; do
    read -r part x y <<<"$spot"
    xdotool mousemove --sync "$x" "$y"
    # Once the scrim has faded in, the patch changes only while the clip plays.
    sleep 0.4
    before="$(ramp_at)"
    poll 15 ramp_moved "$before" || fail "the clip does not play with the pointer on its $part (it stays at $before s)"
    pointer_away
    poll 10 ramp_still || fail "the clip went on playing after the pointer left its tile"
done
xdotool mousemove --sync "$ramp_x" $((top + height - 5)) click 1
poll 20 preview_open || fail "a click on the narrow tile's name opened no preview"
xdotool key --clearmodifiers Escape
poll 20 preview_closed || fail "Escape did not close the preview of the narrow tile"
pointer_away

stop "$pid"
finish
