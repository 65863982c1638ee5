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

BUILD=$(cd "${1:?usage: settings.sh BUILD_DIR}" && pwd)
GAME_BIN="$BUILD/corvale"
SCREEN_W=1600
SCREEN_H=1200

fail() {
    echo "e2e settings: FAIL: $*" >&2
    for f in "$WORK"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
say() { echo "e2e settings: $*"; }
now_ms() { date +%s%3N; }

for tool in Xvfb openbox xdotool xwininfo xdpyinfo xprop; do
    command -v "$tool" >/dev/null 2>&1 || { echo "e2e settings: FAIL: $tool is missing (run scripts/bootstrap)" >&2; exit 1; }
done
[ -x "$GAME_BIN" ] || { echo "e2e settings: FAIL: $GAME_BIN not built" >&2; exit 1; }
[ -f "$BUILD/data/logo.bmp" ] || { echo "e2e settings: FAIL: $BUILD/data has no game data" >&2; exit 1; }

WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
GAME_PID=""
stop_game() {
    [ -n "$GAME_PID" ] || return 0
    local kids
    kids=$(pgrep -P "$GAME_PID" 2>/dev/null || true)
    kill -KILL "$GAME_PID" $kids 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=""
}
cleanup() {
    stop_game
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null && wait "$WM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# shellcheck source=lib/xvfb.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"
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
alive() { kill -0 "$GAME_PID" 2>/dev/null; }
game_window() { xdotool search --onlyvisible --classname '^corvale$' 2>/dev/null | tail -n 1; }

wait_for_window() {
    local deadline=$(($(now_ms) + 30000)) w=""
    while [ -z "$w" ]; do
        alive || fail "[$RUN] the game ended before its window appeared"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no window in 30 s"
        sleep 0.2
        w=$(game_window)
    done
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

expect_exit_zero_within() {
    local limit=$1 start rc
    start=$(now_ms)
    while alive; do
        [ $(($(now_ms) - start)) -le "$limit" ] || fail "[$RUN] still running ${limit} ms later"
        sleep 0.02
    done
    wait "$GAME_PID"
    rc=$?
    GAME_PID=""
    [ "$rc" = 0 ] || fail "[$RUN] exit code $rc, not 0"
    say "[$RUN] ended with exit code 0"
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
expect_exit_zero_within 3000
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
expect_exit_zero_within 3000
expected=$(printf '%s\n' "# My Corvale" "no-logo = yes" "colour = red" \
    "; the battle is loud" "volume = loud" "fullscreen = yes")
[ "$(cat "$FILE")" = "$expected" ] || fail "[toggle] the file is now: $(cat "$FILE")"
say "[toggle] Alt+Enter to full screen: 'fullscreen = yes' in the window line's place"

# ---- 3. A settings folder that cannot be made -------------------------------------------------
touch "$WORK/not-a-folder"
start_game unwritable "$WORK/not-a-folder" --window --no-logo
wait_for_window
press Escape
expect_exit_zero_within 3000
grep -q "^corvale: cannot save the settings: $WORK/not-a-folder is not a folder" \
    "$WORK/unwritable.err" || fail "[unwritable] no warning about the settings folder"
[ "$(grep -c 'settings' "$WORK/unwritable.err")" = 1 ] || fail "[unwritable] more than one warning"
say "[unwritable] one warning, exit code 0"

say "all checks passed"
exit 0
