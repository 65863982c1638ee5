#!/usr/bin/env bash
# The real program's window modes and screenshots in a real X server (Xvfb, 1600 x 1200):
#   1. --window opens a 1280 x 960 window (2x, the largest whole multiple that fits), centred,
#      resizable down to 640 x 480. During the logo's hold, a wait that handles no window
#      messages, F12 saves the logo as a 640 x 480 PNG in $XDG_PICTURES_DIR and Alt+Enter goes
#      full screen with the logo still on screen. The game plays on and Escape ends it with 0.
#   2. Full screen (the default); Alt+Enter in the hold comes back to a window showing the
#      logo. With a pictures folder that cannot be made, F12 says so in one line and the game
#      goes on.
#
# Usage: display_modes.sh BUILD_DIR   (BUILD_DIR holds corvale and data/)
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" display_modes "$@"
GAME_BIN="$BUILD/corvale"
SCREEN_W=1600
SCREEN_H=1200

need_tools Xvfb openbox xdotool xwininfo xdpyinfo xprop "$CONVERT" "$COMPARE" "$IMPORT"
need_built "$GAME_BIN"
need_files "$BUILD/data/logo.bmp"

start_xvfb "$SCREEN_W" "$SCREEN_H"

# A window manager: it is what takes a window to full screen and back (SDL asks it to).
start_window_manager

# The logo as the game shows it, for comparing.
"$CONVERT" "$BUILD/data/logo.bmp" -alpha off "$WORK/logo.png" || fail "cannot read logo.bmp"

# ---- Helpers ---------------------------------------------------------------------------------

# start_game NAME PICTURES_DIR ARGS...: the game in the build's data folder, its own home.
start_game() {
    local name=$1 pictures=$2
    shift 2
    mkdir -p "$WORK/home"
    (cd "$BUILD/data" && exec env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
        XDG_PICTURES_DIR="$pictures" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        "$GAME_BIN" "$@") >"$WORK/$name.out" 2>"$WORK/$name.err" &
    GAME_PID=$!
    RUN=$name
}

# "W H X Y" of the game's window (its picture area, without the window manager's frame).
geometry() {
    xwininfo -id "$(game_window)" 2>/dev/null | awk '
        /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print w, h, x, y}'
}

# wait_for_size W H LIMIT_MS: until the window is W x H; then GX, GY hold where it is.
wait_for_size() {
    local deadline=$(($(now_ms) + $3)) w h
    while :; do
        read -r w h GX GY <<<"$(geometry)"
        [ "$w" = "$1" ] && [ "$h" = "$2" ] && return 0
        alive || fail "[$RUN] the game ended while waiting for the window to be $1 x $2"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] the window is ${w:-?} x ${h:-?}, not $1 x $2"
        sleep 0.05
    done
}

# The 1280 x 960 window in the middle of the screen, give or take the window manager's frame,
# within 2 s of having its size: leaving full screen, the window manager may give the window
# its size and its place in two steps.
expect_centred_window() {
    local deadline=$(($(now_ms) + 2000)) w h
    until [ "$GX" -ge 150 ] && [ "$GX" -le 170 ] && [ "$GY" -ge 110 ] && [ "$GY" -le 150 ]; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "[$RUN] the window is at $GX, $GY, not in the middle of the screen (160, 120)"
        sleep 0.05
        read -r w h GX GY <<<"$(geometry)"
    done
}

# Pixels of the picture in the game's window, brought back to 640 x 480 (nearest pixels), that
# differ from the logo by more than the 16-bit colours explain.
logo_differences() {
    "$IMPORT" -window "$(game_window)" "$WORK/shown.png" 2>/dev/null || { echo 999999; return; }
    "$CONVERT" "$WORK/shown.png" -sample 640x480! "$WORK/shown640.png"
    "$COMPARE" -metric AE -fuzz 4% "$WORK/shown640.png" "$WORK/logo.png" null: 2>&1 | cut -d' ' -f1
}

# The logo's hold begins when the whole logo is on screen; at most this many pixels may differ
# (the 16-bit picture is already allowed for).
LOGO_SLACK=200
wait_for_logo_hold() {
    local deadline=$(($(now_ms) + 60000)) n
    while :; do
        alive || fail "[$RUN] the game ended before its logo was whole"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] the logo was never whole on screen in 60 s"
        n=$(logo_differences)
        [ "$n" -le "$LOGO_SLACK" ] 2>/dev/null && return 0
        sleep 0.05
    done
}

# The logo back on screen within a second of a switch, the hold still going: the window's new
# size is drawn once the window manager has given it, which may be a frame or two after the
# size itself is seen.
logo_back_within_a_second() {
    local deadline=$(($(now_ms) + 1000))
    n=$(logo_differences)
    while ! [ "$n" -le "$LOGO_SLACK" ] 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.05
        n=$(logo_differences)
    done
    [ "$n" -le "$LOGO_SLACK" ] 2>/dev/null
}

# The main loop runs once frames change again after the hold.
wait_for_frames() {
    local deadline=$(($(now_ms) + 60000)) a b
    a=$("$IMPORT" -window root rgb:- 2>/dev/null | md5sum)
    while :; do
        alive || fail "[$RUN] the game ended before its main loop"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no new frames in 60 s"
        sleep 0.3
        b=$("$IMPORT" -window root rgb:- 2>/dev/null | md5sum)
        [ "$a" != "$b" ] && return 0
    done
}

# ---- 1. --window, then F12 and Alt+Enter during the logo's hold ------------------------------
SHOTS="$WORK/shots"
start_game window "$SHOTS" --window
wait_for_window
wait_for_size 1280 960 10000
expect_centred_window
xprop -id "$(game_window)" WM_NORMAL_HINTS | grep -q 'minimum size: 640 by 480' \
    || fail "[window] the window does not resize down to 640 x 480: $(xprop -id "$(game_window)" WM_NORMAL_HINTS)"
say "[window] a 1280 x 960 window in the middle of the 1600 x 1200 screen"

wait_for_logo_hold
xdotool windowfocus --sync "$(game_window)" 2>/dev/null
xdotool key F12 alt+Return
wait_for_size "$SCREEN_W" "$SCREEN_H" 2000
logo_back_within_a_second \
    || fail "[window] after Alt+Enter in the hold the screen lost the logo ($n pixels differ)"
say "[window] Alt+Enter in the logo's hold: full screen, the logo still shown"

deadline=$(($(now_ms) + 5000))
until grep -q '^corvale: screenshot saved to ' "$WORK/window.err"; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "[window] F12 said nothing"
    sleep 0.1
done
shot=$(sed -n 's/^corvale: screenshot saved to //p' "$WORK/window.err")
case "$shot" in
"$SHOTS"/corvale-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]_[0-9][0-9]-[0-9][0-9]-[0-9][0-9].png) ;;
*) fail "[window] the screenshot went to '$shot', not a dated name in $SHOTS" ;;
esac
[ "$(ls -A "$SHOTS")" = "$(basename "$shot")" ] || fail "[window] more than the screenshot in $SHOTS: $(ls -A "$SHOTS")"
[ "$("$CONVERT" "$shot" -format '%m %wx%h' info:)" = "PNG 640x480" ] \
    || fail "[window] the screenshot is $("$CONVERT" "$shot" -format '%m %wx%h' info:)"
n=$("$COMPARE" -metric AE -fuzz 4% "$shot" "$WORK/logo.png" null: 2>&1 | cut -d' ' -f1)
[ "$n" = 0 ] || fail "[window] the screenshot is not the logo ($n pixels differ)"
say "[window] F12 in the hold: $(basename "$shot"), 640 x 480, the logo"

wait_for_frames
xdotool windowfocus --sync "$(game_window)" 2>/dev/null
xdotool key Escape
exit_within 2000

# ---- 2. Full screen, Alt+Enter back to the window in the hold; F12 with no folder -----------
touch "$WORK/not-a-folder"
start_game fullscreen "$WORK/not-a-folder/Pictures"
wait_for_window
wait_for_size "$SCREEN_W" "$SCREEN_H" 10000
wait_for_logo_hold
xdotool windowfocus --sync "$(game_window)" 2>/dev/null
xdotool key alt+Return
wait_for_size 1280 960 2000
expect_centred_window
logo_back_within_a_second \
    || fail "[fullscreen] after Alt+Enter in the hold the window lost the logo ($n pixels differ)"
say "[fullscreen] Alt+Enter in the logo's hold: the 1280 x 960 window, the logo still shown"

wait_for_frames
xdotool windowfocus --sync "$(game_window)" 2>/dev/null
xdotool key F12
expected="corvale: cannot save a screenshot in $WORK/not-a-folder/Pictures: Not a directory"
deadline=$(($(now_ms) + 5000))
until grep -qxF "$expected" "$WORK/fullscreen.err"; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "[fullscreen] F12 did not say '$expected'"
    sleep 0.1
done
[ "$(grep -c 'screenshot' "$WORK/fullscreen.err")" = 1 ] || fail "[fullscreen] more than one line about the screenshot"
wait_for_frames
say "[fullscreen] F12 without a folder: one line on stderr, the game goes on"
xdotool key Escape
exit_within 2000

say "all checks passed"
exit 0
