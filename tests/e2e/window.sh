#!/usr/bin/env bash
# The real program in a real X server (Xvfb): it opens a full-screen window and presents
# frames; Escape in the main loop, a window manager's close request and SIGTERM each end it
# with exit code 0 within a second; a missing "Back.bmp" shows its message box, which a key
# confirms, and the game goes on.
#
# Usage: window.sh BUILD_DIR   (BUILD_DIR holds corvale and data/)
set -u

BUILD=$(cd "${1:?usage: window.sh BUILD_DIR}" && pwd)
GAME_BIN="$BUILD/corvale"
CONVERT=/usr/bin/convert  # ImageMagick's own; another convert may come first in PATH
IMPORT=/usr/bin/import
SCREEN_W=1280
SCREEN_H=1024  # 5:4, so the 4:3 picture is letterboxed: 32 black rows above and below

fail() {
    echo "e2e window: FAIL: $*" >&2
    for f in "$WORK"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
say() { echo "e2e window: $*"; }
now_ms() { date +%s%3N; }

for tool in Xvfb xdotool xwininfo xdpyinfo cc "$CONVERT" "$IMPORT"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "e2e window: FAIL: $tool is missing (run scripts/bootstrap)" >&2; exit 1; }
done
[ -x "$GAME_BIN" ] || { echo "e2e window: FAIL: $GAME_BIN not built" >&2; exit 1; }
[ -f "$BUILD/data/Back.bmp" ] || { echo "e2e window: FAIL: $BUILD/data has no game data" >&2; exit 1; }

WORK=$(mktemp -d /tmp/corvale-e2e-XXXXXX)
XVFB_PID=""
GAME_PID=""

stop_game() {
    [ -n "$GAME_PID" ] || return 0
    # The game and the message-box helper SDL forks for it; SDL turns SIGTERM into a quit
    # request, so they are stopped for good.
    local kids
    kids=$(pgrep -P "$GAME_PID" 2>/dev/null || true)
    kill -KILL "$GAME_PID" $kids 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=""
}
cleanup() {
    stop_game
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# ---- The X server, on a display number it picks itself -------------------------------------
# shellcheck source=lib/xvfb.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"
start_xvfb "$SCREEN_W" "$SCREEN_H"

# A window manager asks a window to close with WM_DELETE_WINDOW; this version of xdotool has
# none (its windowclose destroys the window outright), so a few lines of Xlib send it.
cat >"$WORK/wm_delete.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) return 2;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(d, w, False, NoEventMask, &ev)) return 3;
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
EOF
cc -o "$WORK/wm_delete" "$WORK/wm_delete.c" -lX11 2>"$WORK/cc.err" || fail "cannot build the close helper"

# ---- Helpers ---------------------------------------------------------------------------------

# Starts the game in a copy of the data folder; $1 names the run, $2.. are files to leave out.
start_game() {
    local name=$1
    shift
    rm -rf "$WORK/data"
    cp -r "$BUILD/data" "$WORK/data"
    local f
    for f in "$@"; do rm -f "$WORK/data/$f"; done
    (cd "$WORK/data" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$GAME_BIN") \
        >"$WORK/$name.out" 2>"$WORK/$name.err" &
    GAME_PID=$!
    RUN=$name
}

alive() { kill -0 "$GAME_PID" 2>/dev/null; }

# The game's own window (class "corvale"); empty until it is mapped. SDL makes its window
# anew when the renderer needs another kind, so the id is looked up again before each use.
game_window() { xdotool search --onlyvisible --classname '^corvale$' 2>/dev/null | tail -n 1; }

# Top-level windows named "Corvale" that are not the game's window: SDL's message box.
message_box() {
    xwininfo -root -children 2>/dev/null | awk '/"Corvale": \(\)/ {print $1}' | head -n 1
}

shot_sum() { "$IMPORT" -window root -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

wait_for_window() {
    local deadline=$(($(now_ms) + 30000)) w=""
    while [ -z "$w" ]; do
        alive || fail "[$RUN] the game ended before its window appeared"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no window in 30 s"
        sleep 0.2
        w=$(game_window)
    done
    WIN=$w
}

# The main loop is running once the logo has wiped in, held still for its 3 s, and frames
# change again (the stage intro pans, the counters tick).
wait_for_main_loop() {
    local deadline=$(($(now_ms) + 120000)) prev cur changed=0 held=0 still_since
    prev=$(shot_sum)
    still_since=$(now_ms)
    while :; do
        alive || fail "[$RUN] the game ended before its main loop"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no logo-hold-battle sequence in 120 s"
        sleep 0.2
        cur=$(shot_sum)
        if [ "$cur" != "$prev" ]; then
            [ "$held" = 1 ] && return 0
            changed=1
            still_since=$(now_ms)
        elif [ "$changed" = 1 ] && [ $(($(now_ms) - still_since)) -ge 2000 ]; then
            held=1
        fi
        prev=$cur
    done
}

# Waits up to $1 ms for the game to end; fails unless it ended with exit code 0.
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
    say "[$RUN] ended with exit code 0 after $(($(now_ms) - start)) ms"
}

# ---- 1. Full screen, frames, Escape in the main loop ----------------------------------------
start_game escape
wait_for_window
wait_for_main_loop
WIN=$(game_window)
geometry=$(xwininfo -id "$WIN" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "${SCREEN_W}x${SCREEN_H}" ] || fail "[escape] window is $geometry, not the whole screen"
"$IMPORT" -window root "$WORK/battle.png" 2>/dev/null || fail "[escape] no screenshot"
bars=$("$CONVERT" "$WORK/battle.png" -crop "${SCREEN_W}x32+0+0" +repage -format '%[max]' info:)
bars="$bars $("$CONVERT" "$WORK/battle.png" -crop "${SCREEN_W}x32+0+$((SCREEN_H - 32))" +repage -format '%[max]' info:)"
picture=$("$CONVERT" "$WORK/battle.png" -crop "${SCREEN_W}x960+0+32" +repage -format '%[max]' info:)
[ "$bars" = "0 0" ] || fail "[escape] the letterbox bars are not black ($bars)"
[ "$picture" != 0 ] || fail "[escape] the picture is all black"
say "[escape] full-screen window ${geometry}, letterboxed, frames presented"
xdotool windowfocus "$WIN" 2>/dev/null
xdotool key Escape
expect_exit_zero_within 1000

# ---- 2. A window manager's close request in the main loop -----------------------------------
start_game close
wait_for_window
wait_for_main_loop
WIN=$(game_window)
"$WORK/wm_delete" "$WIN" || fail "[close] could not send WM_DELETE_WINDOW"
expect_exit_zero_within 1000

# ---- 3. SIGTERM (SDL's quit request) in the main loop ---------------------------------------
start_game sigterm
wait_for_window
wait_for_main_loop
kill -TERM "$GAME_PID"
expect_exit_zero_within 1000

# ---- 4. No "Back.bmp": its message box, confirmed by a key; the game goes on -----------------
start_game noback Back.bmp
wait_for_window
deadline=$(($(now_ms) + 30000))
box=""
while [ -z "$box" ]; do
    alive || fail "[noback] the game ended without its message box"
    [ "$(now_ms)" -lt "$deadline" ] || fail "[noback] no message box in 30 s"
    sleep 0.2
    box=$(message_box)
done
grep -qx 'Corvale: 그림 읽기 실패' "$WORK/noback.err" \
    || fail "[noback] the message was not 'Corvale: 그림 읽기 실패'"
# The box holds the game: nothing moves on behind it.
before=$(shot_sum)
sleep 1
[ "$(shot_sum)" = "$before" ] || fail "[noback] the game went on while its message box waited"
alive || fail "[noback] the game ended while its message box waited"
xdotool windowfocus "$box" 2>/dev/null
xdotool key Return
deadline=$(($(now_ms) + 10000))
while [ -n "$(message_box)" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "[noback] Return did not confirm the message box"
    sleep 0.1
done
say "[noback] message box shown and confirmed"
# Start-up goes on: the logo plays, the main loop follows, and Escape ends it.
wait_for_main_loop
[ "$(grep -c -E '^(Corvale|FAILED|Error|다이렉트 사운드): ' "$WORK/noback.err")" = 1 ] \
    || fail "[noback] more messages than the missing picture's"
WIN=$(game_window)
xdotool windowfocus "$WIN" 2>/dev/null
xdotool key Escape
expect_exit_zero_within 1000

say "all checks passed"
exit 0
