#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`): the settings page's rows,
# scrolled, never pass under the header's capsule, which stays shown there; the band beside the
# capsule stays the page's background while the wheel turns the page down.
# Usage: settings_scroll.sh <path of the quorvane program>
set -uo pipefail
program="$1"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/session.sh"

export LANGUAGE=en
use_home settings
make_catalogue
set_setting theme '"dark"'
set_setting language '"en"'
start
pid=$last_pid
wait_window "$pid" '^Quorvane$' || give_up "no main window appeared"
read -r x y <<<"$(poll 60 button_at Settings)"
[ -n "${y:-}" ] || give_up "the header shows no Settings button"
xdotool mousemove --sync "$x" "$y" click 1
poll 30 button_at "Check for Updates" >/dev/null || give_up "the settings page did not show"

echo "case: the settings rows scrolled never pass under the header's capsule"
id="$(windows_of "$pid" '^Quorvane$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$id")"
centre=$((X + WIDTH / 2))
# Level with the Settings button, within the settings column (672 px wide), left of the capsule and
# its shadow.
band="140x28+$((centre - 330))+$((y - 14))"
xdotool mousemove --sync "$centre" $((Y + HEIGHT / 2))
for step in $(seq 1 8); do
    xdotool click 5
    sleep 0.5
    import -window root "$scratch/settings.png" 2>/dev/null || { fail "cannot take a picture of the screen"; break; }
    # The dark theme's page background.
    read -r _ off < <(distance_from "$scratch/settings.png" "$band" 11,12,14)
    if [ "$off" -gt 10 ]; then
        fail "after $step turns of the wheel a settings row shows beside the header's capsule (a pixel $off off the background)"
        break
    fi
done
echo "the band beside the capsule: last look after $step turns of the wheel"
stop "$pid"
finish
