#!/usr/bin/env bash
# The real program in a real X server (Xvfb): it opens a full-screen window and presents
# frames; Escape in the main loop, a window manager's close request and SIGTERM each end it
# with exit code 0 within a second; a missing "Back.bmp" shows its message box, which a key
# confirms, and the game goes on.
#
# Usage: window.sh BUILD_DIR   (BUILD_DIR holds corvale and data/)
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" window "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"
GAME_BIN="$BUILD/corvale"
SCREEN_W=1280
SCREEN_H=1024  # 5:4, so the 4:3 picture is letterboxed: 32 black rows above and below

need_tools Xvfb xdotool xwininfo xdpyinfo cc "$CONVERT" "$IMPORT"
need_built "$GAME_BIN"
need_files "$BUILD/data/Back.bmp"

# ---- The X server, on a display number it picks itself -------------------------------------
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

# start_copy NAME [FILE...]: the game in a copy of the data folder without those files. SDL
# makes its window anew when the renderer needs another kind, so the window's id is looked up
# again (game_window) before each use.
start_copy() {
    local name=$1
    shift
    rm -rf "$WORK/data"
    cp -r "$BUILD/data" "$WORK/data"
    local f
    for f in "$@"; do rm -f "$WORK/data/$f"; done
    start_game "$name" "$WORK/data" "$GAME_BIN"
}

# ---- 1. Full screen, frames, Escape in the main loop ----------------------------------------
start_copy escape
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
exit_within 1000

# ---- 2. A window manager's close request in the main loop -----------------------------------
start_copy close
wait_for_window
wait_for_main_loop
WIN=$(game_window)
"$WORK/wm_delete" "$WIN" || fail "[close] could not send WM_DELETE_WINDOW"
exit_within 1000

# ---- 3. SIGTERM (SDL's quit request) in the main loop ---------------------------------------
start_copy sigterm
wait_for_window
wait_for_main_loop
kill -TERM "$GAME_PID"
exit_within 1000

# ---- 4. No "Back.bmp": its message box, confirmed by a key; the game goes on -----------------
start_copy noback Back.bmp
wait_for_window
deadline=$(($(now_ms) + 30000))
box=""
while [ -z "$box" ]; do
    alive || fail "[noback] the game ended without its message box"
    [ "$(now_ms)" -lt "$deadline" ] || fail "[noback] no message box in 30 s"
    sleep 0.2
    box=$(message_box Corvale)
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
while [ -n "$(message_box Corvale)" ]; do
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
exit_within 1000

say "all checks passed"
exit 0
