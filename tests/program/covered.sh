#!/usr/bin/env bash
# The real program's desktop background on the test script's virtual display (label `display`):
# while another window covers it whole, its page draws nothing (the web engine's process goes
# quiet), and once uncovered it drifts again (two screen shots a few seconds apart differ). On a
# machine without a GPU its page process paints on the CPU.
# Usage: covered.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"
export LANGUAGE=en
# The program's own choice is under test, not a setting of whoever runs the tests.
unset WEBKIT_SKIA_ENABLE_CPU_RENDERING

use_home covered
make_catalogue
pictures="$scratch/pictures"
mkdir -p "$pictures"
for i in $(seq 1 12); do
    convert -seed "$i" -size 640x480 "plasma:fractal" "$pictures/p$i.jpg" 2>/dev/null ||
        give_up "cannot make test pictures"
done
sql "INSERT INTO folders (path, added_at) VALUES ('$pictures', 0)" || give_up "cannot store the folder"
set_setting desktopBackgroundOnStartup true

start --autostart
pid=$last_pid
wait_window "$pid" 'Desktop Background' || give_up "no desktop-background window appeared"
poll 60 test "$(sql 'SELECT count(*) FROM media')" -ge 12 || give_up "the pictures were not scanned"
sleep 6

echo "case: without a GPU the page process paints on the CPU"
if compgen -G '/dev/dri/renderD*' >/dev/null; then
    echo "skipped: this machine has a render node"
else
    pages="$(web_processes_of "$pid")"
    [ -n "$pages" ] || fail "no page process found"
    for p in $pages; do
        tr '\0' '\n' <"/proc/$p/environ" | grep -qx 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=1' ||
            fail "page process $p was not told to paint on the CPU"
    done
fi

echo "case: covered whole, the page draws nothing"
/usr/bin/python3 "$here/cover.py" >"$scratch/cover.log" 2>&1 &
cover=$!
started+=("$cover")
poll 30 grep -q '^shown$' "$scratch/cover.log" || give_up "the covering window did not show: $(cat "$scratch/cover.log")"
sleep 2
covered="$(processes_cpu "$(web_processes_of "$pid")" 6)"
echo "page process while covered: $covered % of a core"
[ "$covered" -le 10 ] || fail "the page kept working while covered ($covered % of a core)"

echo "case: uncovered, it drifts again"
kill "$cover"
wait "$cover" 2>/dev/null
sleep 2
import -window root "$scratch/first.png"
sleep 3
import -window root "$scratch/second.png"
changed="$(compare -metric AE "$scratch/first.png" "$scratch/second.png" null: 2>&1)"
echo "pixels changed in 3 s after uncovering: $changed"
awk -v n="$changed" 'BEGIN { exit !(n + 0 > 1000) }' || fail "the desktop background did not move again after it was uncovered"

stop "$pid"

use_home library
make_catalogue
make_clips "$HOME/Videos" || give_up "cannot make the clips"
sql "INSERT INTO folders (path, added_at) VALUES ('$HOME/Videos', 0)" || give_up "cannot store the folder"

start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || give_up "no main window appeared"
main_id="$(windows_of "$pid" '^Quorvane$' | head -1)"
poll 90 clips_move "$main_id" || give_up "the library's clips did not play"
# Before the carousel opens, the main window's page is the only one.
main_pages="$(web_processes_of "$pid")"
echo "main window's page process while its clips play: $(processes_cpu "$main_pages" 4) % of a core"

echo "case: the carousel covers the main window whole, the library's clips rest"
tray_click "$pid" "Carousel"
wait_window "$pid" '^Carousel$' || give_up "no carousel window appeared"
poll 30 at_rest "$main_pages"
echo "main window's page process while covered: $cpu % of a core"
[ "$cpu" -le 15 ] || fail "the library's clips kept playing under the carousel ($cpu % of a core)"

echo "case: the main window raised again, its clips play again"
xdotool windowactivate --sync "$main_id" >/dev/null 2>&1
poll 30 clips_move "$main_id" || fail "the library's clips did not play again once the main window showed"

stop "$pid"
finish
