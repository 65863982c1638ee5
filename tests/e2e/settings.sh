#!/usr/bin/env bash
# The real program's settings file in a real X server (Xvfb, 1600 x 1200, with a window manager):
#   1. A file with comments, no-logo = yes and two lines the game cannot use: one warning for
#      each, naming the file and the line; the game starts without its logo and --window opens a
#      window. Escape ends it with 0 and the window is written back, every other line kept.
#   2. No option: the window comes from the file. Alt+Enter goes full screen, and at the end the
#      file's window line says full screen instead, in the same place.
#   3. A settings folder that cannot be made: one warning at the end, exit code 0 all the same.
#
# Usage: settings.sh BUILD_DIR   (BUILD_DIR holds corvale and data/)
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" settings "$@"
GAME_BIN="$BUILD/corvale"
SCREEN_W=1600
SCREEN_H=1200

need_tools Xvfb openbox xdotool xwininfo xdpyinfo xprop
need_built "$GAME_BIN"
need_files "$BUILD/data/logo.bmp"

start_xvfb "$SCREEN_W" "$SCREEN_H"

# A window manager: it is what takes a window to full screen and back (SDL asks it to).
start_window_manager

# ---- Helpers ---------------------------------------------------------------------------------

# start_game NAME CONFIG_HOME ARGS...: the game in the build's data folder with its settings in
# CONFIG_HOME/corvale.
start_game() {
    local name=$1 config=$2
    shift 2
    (cd "$BUILD/data" && exec env HOME="$WORK/home" XDG_CONFIG_HOME="$config" \
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$GAME_BIN" "$@") \
        >"$WORK/$name.out" 2>"$WORK/$name.err" &
    GAME_PID=$!
    RUN=$name
    START_MS=$(now_ms)
}
# wait_for_size W H LIMIT_MS: until the game's window is W x H.
wait_for_size() {
    local deadline=$(($(now_ms) + $3)) w h
    while :; do
        read -r w h <<<"$(xwininfo -id "$(game_window)" 2>/dev/null |
            awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')"
        [ "$w" = "$1" ] && [ "$h" = "$2" ] && return 0
        alive || fail "[$RUN] the game ended while waiting for the window to be $1 x $2"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] the window is ${w:-?} x ${h:-?}, not $1 x $2"
        sleep 0.05
    done
}

press() {
    xdotool windowfocus --sync "$(game_window)" 2>/dev/null
    xdotool key "$@"
}

# The logo's hold alone lasts 3 s after two wipes of 640 presents at 60 a second (about 14 s in
# all); a game without it answers Escape long before that.
expect_no_logo() {
    local waited=$(($(now_ms) - START_MS))
    [ "$waited" -lt 9000 ] || fail "[$RUN] Escape was answered only $waited ms after the start"
}

# ---- 1. Warnings, no logo, --window written back ---------------------------------------------
CONFIG="$WORK/config"
FILE="$CONFIG/corvale/corvale.conf"
mkdir -p "$CONFIG/corvale"
cat >"$FILE" <<'EOF'
# My Corvale
no-logo = yes
colour = red
; the battle is loud
volume = loud
EOF
start_game window "$CONFIG" --window
wait_for_window
wait_for_size 1280 960 10000
for expected in \
    "corvale: $FILE:3: no setting 'colour'; line ignored" \
    "corvale: $FILE:5: option '--volume' needs a whole number from 0 to 100, not 'loud'; line ignored"; do
    grep -qxF "$expected" "$WORK/window.err" || fail "[window] stderr does not say: $expected"
done
[ "$(grep -c 'line ignored' "$WORK/window.err")" = 2 ] || fail "[window] not one warning per bad line"
say "[window] one warning for each line the game cannot use"
press Escape
exit_within 3000
expect_no_logo
expected=$(printf '%s\n' "# My Corvale" "no-logo = yes" "colour = red" \
    "; the battle is loud" "volume = loud" "window = yes")
[ "$(cat "$FILE")" = "$expected" ] || fail "[window] the file is now: $(cat "$FILE")"
[ -z "$(find "$CONFIG/corvale" -mindepth 1 ! -name corvale.conf)" ] \
    || fail "[window] more than the settings file in its folder: $(ls -A "$CONFIG/corvale")"
say "[window] no logo; 'window = yes' added, every other line kept"

# ---- 2. The window from the file; Alt+Enter written back ---------------------------------------
start_game toggle "$CONFIG"
wait_for_window
wait_for_size 1280 960 10000
say "[toggle] the window, as the file says"
press alt+Return
wait_for_size "$SCREEN_W" "$SCREEN_H" 3000
press Escape
exit_within 3000
expected=$(printf '%s\n' "# My Corvale" "no-logo = yes" "colour = red" \
    "; the battle is loud" "volume = loud" "fullscreen = yes")
[ "$(cat "$FILE")" = "$expected" ] || fail "[toggle] the file is now: $(cat "$FILE")"
say "[toggle] Alt+Enter to full screen: 'fullscreen = yes' in the window line's place"

# ---- 3. A settings folder that cannot be made -------------------------------------------------
touch "$WORK/not-a-folder"
start_game unwritable "$WORK/not-a-folder" --window --no-logo
wait_for_window
press Escape
exit_within 3000
grep -q "^corvale: cannot save the settings: $WORK/not-a-folder is not a folder" \
    "$WORK/unwritable.err" || fail "[unwritable] no warning about the settings folder"
[ "$(grep -c 'settings' "$WORK/unwritable.err")" = 1 ] || fail "[unwritable] more than one warning"
say "[unwritable] one warning, exit code 0"

say "all checks passed"
exit 0
