#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`): when a window's web
# process dies (killed here; the engine reports it as a crash, and a segmentation fault sent by kill
# is swallowed by the engine's own handler), the window loads its page again in a new one, which
# answers a click and hears the program's events, opens on the section it showed, and the log says
# why with a Warn. A page loaded again under a window that covers it whole knows it is covered, and
# so rests its clips, as does one loaded again while its window is minimised; either plays again once
# shown. A page whose process ends again and again is loaded again only a few times in a short while
# and then left, so a page that takes its process down as it loads does not keep a core busy for
# ever; bringing its window forward (activating it, the tray, a second start) loads it once more.
# Usage: crashed_page.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"

export LANGUAGE=en
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# Its complaints about the accessible trees of pages that are gone are not of interest here.
button_at() { timeout 15 /usr/bin/python3 "$here/button_centre.py" "$pid" "$@" 2>/dev/null; }
settings_shown() { button_at "Check for Updates" >/dev/null; }
# The page answers, on the library: its header is there, the settings are not.
library_shown() { button_at Settings >/dev/null && ! settings_shown; }
# A page process of the program other than those in $1, which it prints.
other_page_process() {
    local p
    for p in $(web_processes_of "$pid"); do
        [[ " $1 " == *" $p "* ]] || { echo "$p"; return 0; }
    done
    return 1
}
# Ends page process $1 and waits for the one that takes its place ($2: the program's other page
# processes), which it prints.
end_page() {
    kill -KILL "$1"
    poll 30 other_page_process "$1 ${2:-}"
}
log_lines() { cat "$XDG_STATE_HOME"/com.quorvane/logs/* 2>/dev/null | grep -c "$1"; }
# At least $2 lines of the log match $1.
logged() { [ "$(log_lines "$1")" -ge "$2" ]; }
reloaded_line='WARN.*窗口 main 的网页进程崩溃，已重新加载页面'
left_line='WARN.*窗口 main 的网页进程崩溃，短时间内已多次重新加载，不再重新加载'
# The tray's Settings item reaches the page as an event; one sent before the new page listens is
# lost, so it is sent again until the page shows the settings.
navigated_by_tray() {
    tray_click "$pid" Settings
    poll 3 settings_shown
}

# Ends the main window's page (process $page) while the window is $1 (hidden from view) and
# expects the page loaded again to rest, then to play its clips once the window is activated.
rests_until_shown() {
    page="$(end_page "$page" "$carousel_page")" || give_up "no new page process $1"
    poll 60 button_at Settings >/dev/null || give_up "the page loaded again $1 shows no header"
    # Past the work of its start.
    sleep 4
    poll 30 at_rest "$page"
    echo "main window's new page process $1: $cpu % of a core"
    [ "$cpu" -le 15 ] || fail "the page loaded again $1 played its clips ($cpu % of a core)"
    xdotool windowactivate --sync "$main_id" >/dev/null 2>&1
    poll 30 clips_move "$main_id" || fail "the page loaded again $1 did not play once shown"
}

use_home crashed
make_catalogue
set_setting language '"en"'

echo "case: a page whose web process crashed is loaded again, answers and hears events"
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared"; }
poll 60 button_at Settings >/dev/null || give_up "the header shows no Settings button"
page="$(web_processes_of "$pid")"
[ -n "$page" ] || give_up "no page process found"
end_page "$page" >/dev/null || give_up "no new page process started after the old one crashed"
read -r x y <<<"$(poll 60 button_at Settings)"
[ -n "${y:-}" ] || give_up "the page loaded again shows no Settings button"
xdotool mousemove --sync "$x" "$y" click 1
poll 30 settings_shown || fail "the page loaded again does not answer a click"
read -r x y <<<"$(button_at Library)"
xdotool mousemove --sync "${x:-0}" "${y:-0}" click 1
poll 30 library_shown || fail "the page loaded again does not go back to the library"
poll 30 navigated_by_tray || fail "the page loaded again does not hear the tray's Settings item"
poll 10 logged "$reloaded_line" 1 || { show_log; fail "the log does not say that the page was loaded again"; }
end_page "$(web_processes_of "$pid")" >/dev/null || give_up "no new page process after the settings' page process ended"
poll 60 settings_shown || fail "the page loaded again does not open on the section it showed (the settings)"
stop "$pid"

echo "case: a page loaded again while the carousel covers its window whole rests its clips"
use_home clips
make_catalogue
set_setting language '"en"'
make_clips "$HOME/Videos" || give_up "cannot make the clips"
sql "INSERT INTO folders (path, added_at) VALUES ('$HOME/Videos', 0)" || give_up "cannot store the folder"
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared with clips"; }
main_id="$(windows_of "$pid" '^Quorvane$' | head -1)"
poll 90 clips_move "$main_id" || give_up "the library's clips did not play"
page="$(web_processes_of "$pid")"
tray_click "$pid" Carousel
wait_window "$pid" '^Carousel$' || give_up "no carousel window appeared"
carousel_page="$(poll 30 other_page_process "$page")" || give_up "the carousel has no page process"
sleep 2
rests_until_shown "under the carousel"

echo "case: a page loaded again while its window is minimised rests, and shows once restored"
xdotool windowminimize --sync "$main_id"
rests_until_shown "while minimised"
stop "$pid"

echo "case: a page whose process keeps ending is loaded again a few times, then left"
use_home crashed
reloaded_before="$(log_lines "$reloaded_line")"
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared the second time"; }
poll 60 button_at Settings >/dev/null || give_up "the header shows no Settings button the second time"
# Each new page is ended as soon as it shows: four ends within a minute. (A process ended before
# it has told the engine who it is takes the program down with it, inside the engine.)
page="$(web_processes_of "$pid")"
for round in 1 2 3; do
    page="$(end_page "$page")" || { fail "no new page process after end $round"; break; }
    poll 60 button_at Settings >/dev/null || { fail "the page loaded again after end $round shows no Settings button"; break; }
done
kill -KILL "$page"
poll 10 logged "$left_line" 1 || { show_log; fail "the log does not say that the page is no longer loaded again"; }
reloads=$(($(log_lines "$reloaded_line") - reloaded_before))
[ "$reloads" -eq 3 ] || fail "the page was loaded again $reloads times, not 3"
sleep 3
[ -z "$(web_processes_of "$pid")" ] || fail "a page that keeps ending was loaded again all the same"
kill -0 "$pid" 2>/dev/null || fail "the program ended"

echo "case: a page left ended loads once more when its window is brought forward"
main_id="$(windows_of "$pid" '^Quorvane$' | head -1)"
left="$(log_lines "$left_line")"
# The page is loaded once more by $1 and shows what $2 checks.
loaded_by() { poll 60 "$2" || fail "the page left ended is not loaded again by $1"; }
# That load counts like any other: the page ended once more is left again.
left_again() {
    kill -KILL "$(web_processes_of "$pid")"
    left=$((left + 1))
    poll 10 logged "$left_line" "$left" || fail "the page loaded by $1 and ended again was not left"
}
xdotool windowminimize --sync "$main_id"
xdotool windowactivate --sync "$main_id" >/dev/null 2>&1
loaded_by "activating the window" library_shown
left_again "activating the window"
tray_click "$pid" Settings
loaded_by "the tray's Settings item" settings_shown
left_again "the tray's Settings item"
start
# Where it was: on the settings.
loaded_by "a second start" settings_shown
wait "$last_pid" || fail "the second start did not end after handing over"

stop "$pid"
finish
