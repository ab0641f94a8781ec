#!/usr/bin/env bash
# The real program on the test script's virtual display (label `display`): a new user clicks
# "Add Folder" in the empty library, the desktop's own folder chooser opens above the main window
# (transient for it), the user types the folder's path and presses Enter, and the folder's picture
# shows in the grid. Cancelling the chooser adds nothing.
# Usage: folder_dialog.sh <path of the quorvane program>
set -uo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

export LANGUAGE=en
picture_colour="rgb(255,0,255)"
# The primary button of the dark theme is solid light grey (its text shares the colour, in
# glyphs far smaller than the button).
button_colour="#f3f3f4"

pixels_of() {
    convert "$1" -precision 12 -alpha off -fuzz 8% +transparent "$2" -alpha extract -format '%[fx:round(mean*w*h)]' info:
}

# The centre "X Y" of the largest area of the button's colour in the screen shot $1.
button_centre() {
    convert "$1" -alpha off -fuzz 2% -fill white -opaque "$button_colour" -fill black +opaque white \
        -define connected-components:verbose=true -define connected-components:area-threshold=400 \
        -connected-components 8 null: 2>/dev/null |
        awk '/srgb\(255,255,255\)|gray\(255\)/ { split($2, g, /[x+]/); if ($4 > best) { best = $4; x = g[3] + int(g[1] / 2); y = g[4] + int(g[2] / 2) } }
             END { if (best) print x, y }'
}

# Clicks "Add Folder" in the empty library of the main window $1 until the chooser $2 of process
# $3 shows (the page may not have drawn the button yet); sets `dialog` to the chooser's window.
open_chooser() {
    local shot="$HOME/screen.png" centre
    for _ in $(seq 1 30); do
        xdotool windowactivate --sync "$1" >/dev/null 2>&1
        import -window root "$shot" 2>/dev/null
        centre="$(button_centre "$shot")"
        if [ -n "$centre" ]; then
            # shellcheck disable=SC2086
            xdotool mousemove $centre click 1
            if poll 5 has_window "$3" "$2"; then
                dialog="$(windows_of "$3" "$2" | head -1)"
                return 0
            fi
        fi
        sleep 1
    done
    return 1
}

# The chooser's window is transient for the main window $2.
expect_transient() {
    local parent
    parent="$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | awk '{ print $NF }')"
    [ -n "$parent" ] && [ "$((parent))" -eq "$2" ] ||
        fail "the chooser is not transient for the main window ($2): $(xprop -id "$1" WM_TRANSIENT_FOR 2>&1)"
}

picture_shown() {
    import -window root "$HOME/screen.png" 2>/dev/null || return 1
    [ "$(pixels_of "$HOME/screen.png" "$picture_colour")" -ge 5000 ]
}
no_window() { ! has_window "$1" "$2"; }

# A fresh user with the dark theme and a folder holding one picture; starts the program and
# waits for its main window (sets `pid` and `main`).
fresh_start() {
    use_home "$1"
    folder="$HOME/Pictures/Holiday"
    mkdir -p "$folder"
    convert -size 320x240 "xc:$picture_colour" "$folder/picture.png" || give_up "cannot make the picture"
    make_catalogue
    set_setting theme '"dark"'
    start
    pid=$last_pid
    wait_window "$pid" '^Quorvane$' || { show_log; give_up "no main window appeared"; }
    main="$(windows_of "$pid" '^Quorvane$' | head -1)"
}

echo "case: Add Folder, the path typed into the real chooser and Enter: the picture shows in the grid"
fresh_start add
if open_chooser "$main" '^Add Media Folder$' "$pid"; then
    expect_transient "$dialog" "$main"
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
    # The chooser opens on its recent files, where nothing can be chosen: first the home folder.
    xdotool key --clearmodifiers alt+Home
    sleep 1
    xdotool key --clearmodifiers ctrl+l
    sleep 0.5
    xdotool type --delay 20 "$folder"
    sleep 1
    # The first Enter may only take the chooser's completion of the typed path; the next one
    # opens the folder or selects it, depending on the chooser; its Open (Alt+O) then takes the
    # folder it shows.
    xdotool key --clearmodifiers Return
    sleep 1
    xdotool key --clearmodifiers Return
    if ! poll 5 no_window "$pid" '^Add Media Folder$'; then
        xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
        xdotool key --clearmodifiers alt+o
    fi
    poll 30 no_window "$pid" '^Add Media Folder$' || fail "the chooser did not close on Enter and Open"
    poll 60 test "$(sql "SELECT count(*) FROM folders WHERE path = '$folder'")" = 1 ||
        fail "the folder was not added: $(sql "SELECT path FROM folders")"
    poll 90 picture_shown || { fail "the grid does not show the folder's picture"; show_log; }
else
    fail "clicking Add Folder opened no chooser"
    show_log
fi
stop "$pid"

echo "case: Cancel in the real chooser adds nothing"
fresh_start cancel
if open_chooser "$main" '^Add Media Folder$' "$pid"; then
    expect_transient "$dialog" "$main"
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
    xdotool key --clearmodifiers Escape
    poll 30 no_window "$pid" '^Add Media Folder$' || fail "the chooser did not close on Escape"
    sleep 2
    [ "$(sql "SELECT count(*) FROM folders")" = 0 ] || fail "a cancelled chooser added: $(sql "SELECT path FROM folders")"
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    # The empty library still offers the button (the pointer moved off it: hovered, it fades), once
    # the window is drawn again where the chooser was.
    xdotool mousemove 0 0
    button_shown() { import -window root "$HOME/screen.png" 2>/dev/null && [ -n "$(button_centre "$HOME/screen.png")" ]; }
    poll 30 button_shown || fail "the empty library is gone after a cancelled chooser"
else
    fail "clicking Add Folder opened no chooser"
    show_log
fi
stop "$pid"

finish
