# The pieces every program smoke script shares (sourced, not run): a scratch folder removed at the
# end, fresh homes, starting and stopping the program by its id, waiting for its windows, the
# catalogue file, the tray menu as a panel would use it, the grid's tiles on screen, the web engine's
# page processes and what they cost, test clips and whether they play, and the summary that sets the
# exit status.
# Each script sets `program` before sourcing this file.

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-smoke.XXXXXX")"
started=()
failures=0

cleanup() {
    # Only the processes started here, by their ids.
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# For a failure after which the remaining cases cannot run.
give_up() {
    fail "$@"
    finish
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)" >&2
        exit 1
    fi
    echo "all cases passed"
}

# Runs the command until it succeeds, every tenth of a second, until $1 seconds have passed (by
# the clock, not by tries: one try can take a second on a loaded machine). The limits are generous:
# a loaded build machine maps windows and loads pages slowly.
poll() {
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        if "$@"; then return 0; fi
        if [ "$SECONDS" -ge "$deadline" ]; then return 1; fi
        sleep 0.1
    done
}

# A fresh user for one case: its own home and XDG folders.
use_home() {
    export HOME="$scratch/$1"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state" XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

start() {
    "$program" "$@" >"$HOME/stdout.log" 2>"$HOME/stderr.log" &
    started+=("$!")
    last_pid=$!
}

# The end of what the last started program printed and logged, for a failure's report.
show_log() {
    echo "--- the program's standard error (last lines):" >&2
    tail -n 40 "$HOME/stderr.log" >&2 2>/dev/null || true
    echo "--- the program's log (last lines):" >&2
    tail -q -n 40 "$XDG_STATE_HOME"/com.quorvane/logs/* >&2 2>/dev/null || true
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The ids of visible windows of process $1 whose name matches the extended regular expression $2
# (xdotool's own search ignores case, so its finds are matched again).
windows_of() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null); do
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $2 ]] && echo "$id"
    done
}

has_window() { [ -n "$(windows_of "$1" "$2")" ]; }

# Waits up to a minute for a window of process $1 named like $2; gives up early when the process
# ended.
wait_window() {
    local pid="$1" name="$2" deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if has_window "$pid" "$name"; then return 0; fi
        if ! kill -0 "$pid" 2>/dev/null; then return 1; fi
        sleep 0.1
    done
    return 1
}

database() { echo "$XDG_DATA_HOME/com.quorvane/library.sqlite3"; }

sql() { sqlite3 -cmd ".timeout 10000" "$(database)" "$@"; }

# Makes the catalogue of the current home the way the program makes it (a login-item start with
# the desktop background off opens no window), so a case can store settings and folders in it
# before the start it tests.
make_catalogue() {
    start --autostart
    local pid=$last_pid
    poll 60 sql "SELECT count(*) FROM folders" >/dev/null 2>&1 || fail "the program made no catalogue"
    stop "$pid"
}

set_setting() {
    sql "INSERT INTO settings (key, value) VALUES ('$1', '$2')
         ON CONFLICT (key) DO UPDATE SET value = excluded.value" || fail "cannot store the setting $1"
}

# The tray as a panel uses it: the menu the program exports over D-Bus (dbusmenu), an item found by
# its label and clicked with an "clicked" event, as the panel sends when the user picks it.
tray_menu_of() {
    local pid="$1" name
    for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
                      --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
        local owner
        owner="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
                     --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -1)"
        [ "$owner" = "$pid" ] || continue
        local path
        path="$(gdbus introspect --session --dest "$name" --object-path / --recurse 2>/dev/null |
                    awk '/^ *node \// { node = $2 } /interface com\.canonical\.dbusmenu/ { print node; exit }')"
        if [ -n "$path" ]; then
            echo "$name $path"
            return 0
        fi
    done
    return 1
}

tray_click() {
    local pid="$1" label="$2" menu
    menu="$(poll 60 tray_menu_of "$pid")" || { fail "the program exports no tray menu"; return 1; }
    set -- $menu
    local id
    id="$(gdbus call --session --dest "$1" --object-path "$2" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
              grep -o "([0-9]\+, {[^}]*'label': <'$label'>" | grep -o '^([0-9]\+' | tr -d '(')"
    [ -n "$id" ] || { fail "the tray menu has no item \"$label\""; return 1; }
    gdbus call --session --dest "$1" --object-path "$2" --method com.canonical.dbusmenu.Event -- \
        "$id" clicked '<int32 0>' 0 >/dev/null || fail "the tray did not take the click on \"$label\""
}

# Mean and largest distance, per channel, of the pixels of region $2 (WxH+X+Y) of shot $1 from the
# colour $3 (r,g,b in 0..255), as "mean max".
distance_from() {
    local r g b
    IFS=, read -r r g b <<<"$3"
    convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -v r="$r" -v g="$g" -v b="$b" -F'[(),]' '
        NR > 1 { for (i = 0; i < 3; i++) { d = $(3 + i) - (i == 0 ? r : i == 1 ? g : b); if (d < 0) d = -d;
                                            sum += d; if (d > max) max = d; n++ } }
        END { if (n == 0) print "none"; else printf "%.1f %d\n", sum / n, max }'
}

# Where the middle of a button of the program $pid's windows is on the screen, found by its
# accessible name ("x y"; see button_centre.py for more arguments); fails while no such button is
# shown. A frozen page cannot answer, hence the limit.
button_at() { timeout 15 /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/button_centre.py" "$pid" "$@"; }

# The grid tiles the program $pid shows on screen in the grid's order, one a line: name, top, left,
# width and height, tabs between; fails while no grid is shown. A frozen page cannot answer, hence
# the limit.
shown_tiles() { timeout 20 /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/grid_items.py" "$pid"; }

# The tile named $1, which was at $2 on the screen, is at least 30 pixels higher or off screen.
moved_up() {
    local tiles now
    tiles="$(shown_tiles)" || return 1
    now="$(awk -F '\t' -v name="$1" '$1 == name { print $2 }' <<<"$tiles")"
    [ -z "$now" ] || [ "$now" -le $(($2 - 30)) ]
}

# The web engine's page processes started by process $1.
web_processes_of() { pgrep -P "$1" WebKitWebProces; }

ticks_per_second="$(getconf CLK_TCK)"

# CPU time (user + system, in clock ticks) of process $1.
ticks_of() {
    local line
    line="$(cat "/proc/$1/stat" 2>/dev/null)" || { echo 0; return; }
    line="${line##*) }"
    awk '{ print $12 + $13 }' <<<"$line"
}

# Per cent of one core that the processes $1 spend over $2 seconds.
processes_cpu() {
    local p before=0 after=0
    for p in $1; do before=$((before + $(ticks_of "$p"))); done
    sleep "$2"
    for p in $1; do after=$((after + $(ticks_of "$p"))); done
    echo $(((after - before) * 100 / (ticks_per_second * $2)))
}

# Whether the processes $1 rest over three seconds, at 15 % of a core or less; the figure is left
# in `cpu`. Polled: on a loaded machine a window takes its time to be covered and paused clips to
# be let go.
at_rest() { cpu="$(processes_cpu "$1" 3)"; [ "$cpu" -le 15 ]; }

# Six clips of a moving test picture in folder $1, the newest items of a library that holds it.
make_clips() {
    local folder="$1" i
    mkdir -p "$folder"
    for i in $(seq 1 6); do
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=s=640x360:r=24:d=10" -c:v libx264 -preset ultrafast \
            -pix_fmt yuv420p -an "$folder/clip$i.mp4" || return 1
    done
}

# Whether the picture of window $1 changes within two seconds: its tiles' clips are playing.
clips_move() {
    import -window "$1" "$scratch/before.png" 2>/dev/null || return 1
    sleep 2
    import -window "$1" "$scratch/after.png" 2>/dev/null || return 1
    local changed
    changed="$(compare -metric AE "$scratch/before.png" "$scratch/after.png" null: 2>&1)"
    awk -v n="$changed" 'BEGIN { exit !(n + 0 > 5000) }'
}
