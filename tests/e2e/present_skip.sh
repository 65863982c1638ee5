#!/usr/bin/env bash
# Frames shown only when they changed, in the real program in a real X server (Xvfb, a
# 640 x 480 screen, so the window's picture is the game's own). A library preloaded into the
# game logs every frame really shown; the game's own frames-per-second counter (read from its
# memory) says how many it presented. Checked, with no timed assertion:
#   - in the player's idle turn, most of the frames the game presents are not shown again,
#     yet some are (the tanks' idle animation changes the picture);
#   - a frame that changes (Up turns the angle readout) is shown;
#   - a window uncovered after a stretch of skipped frames shows the current picture, and one
#     uncovered during the logo's hold shows the logo: never the covering window's magenta,
#     never black.
#
# usage: present_skip.sh BUILD_DIR     (screenshots are saved in BUILD_DIR/screens)
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" present_skip "$@"
# shellcheck source=lib/game_memory.bash
source "$HERE/lib/game_memory.bash"
GAME=$BUILD/corvale
DATA=$BUILD/data
SHOTS=$BUILD/screens
PANEL=640x98+0+382        # the heads-up display's panel
IDLE_S=3

need_files "$GAME" "$DATA/logo.bmp" "$DATA/Stage01.bmp"
need_tools Xvfb xdpyinfo xdotool cc nm dd od "$CONVERT" "$IMPORT"
mkdir -p "$SHOTS"

cc -shared -fPIC -O2 -o "$WORK/present_log.so" "$HERE/lib/present_log.c" -ldl 2>"$WORK/cc.err" \
    || fail "cannot build the present logger: $(cat "$WORK/cc.err")"
cc -O2 -o "$WORK/cover_window" "$HERE/lib/cover_window.c" -lX11 2>"$WORK/cc.err" \
    || fail "cannot build the covering window: $(cat "$WORK/cc.err")"
start_xvfb 640 480

LOG=$WORK/presents.log
lines() { [ -f "$LOG" ] && wc -l <"$LOG" || echo 0; }
shot() { "$IMPORT" -window root "$1" 2>/dev/null || fail "no screenshot"; }
region_sum() { "$CONVERT" "$1" -crop "$2" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1; }
# Pixels of the covering window's magenta (white is turned black first: the counter is white).
magenta() {
    "$CONVERT" "$1" -alpha off -fill black -opaque white -fill white -opaque '#FF00FF' \
        -fill black +opaque white -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}
brightest() { "$CONVERT" "$1" -format '%[max]' info:; }
# Covers the game for a moment, then shows what the screen holds a moment after.
uncovered_shot() {
    "$WORK/cover_window" 300 || fail "could not cover the game's window"
    sleep 0.3
    shot "$1"
}

mkdir "$WORK/data"
cp -r "$DATA/." "$WORK/data/"
# A settings file of the machine's user (no-logo, quick-camera) would change the run.
(cd "$WORK/data" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy CORVALE_PRESENT_LOG="$LOG" \
    LD_PRELOAD="$WORK/present_log.so" "$GAME") >"$WORK/game.out" 2>"$WORK/game.err" &
GAME_PID=$!
RUN=game

# ---- The logo's hold: no frames at all, yet an uncovered window shows the logo -------------
deadline=$(($(now_ms) + 120000))
while :; do
    alive || fail "the game ended during the logo"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no logo hold within 120 s ($(lines) frames)"
    n=$(lines)
    sleep 0.4
    [ "$n" -ge 300 ] && [ "$n" = "$(lines)" ] && break
done
shot "$WORK/logo.png"
uncovered_shot "$WORK/logo_uncovered.png"
after=$(lines)
cp "$WORK/logo_uncovered.png" "$SHOTS/present_skip_logo_uncovered.png"
# Frames of the battle after the hold would draw over the logo and spoil the comparison.
[ $((after - n)) -le 5 ] || fail "the hold was over before the uncovered logo could be looked at"
[ "$(magenta "$WORK/logo_uncovered.png")" = 0 ] || fail "the logo's window still shows the covering window"
[ "$(region_sum "$WORK/logo_uncovered.png" 640x480+0+0)" = "$(region_sum "$WORK/logo.png" 640x480+0+0)" ] \
    || fail "the uncovered window does not show the logo"
[ "$(brightest "$WORK/logo_uncovered.png")" != 0 ] || fail "the uncovered logo is black"
say "uncovered in the logo's hold, the window shows the logo again ($((after - n)) frame(s) re-shown)"

# ---- The stage intro, then the player's idle turn --------------------------------------------
deadline=$(($(now_ms) + 150000))
until [ "$(game_int32 "$GAME" "$GAME_PID" g_nGameMode)" = 0 ]; do  # GM_BATTLE
    alive || fail "the game ended before the player's turn"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no player's turn within 150 s"
    sleep 0.2
done
sleep 1
before=$(lines)
t0=$(now_ms)
sleep "$IDLE_S"
shown=$(($(lines) - before))
seconds=$(awk -v ms=$(($(now_ms) - t0)) 'BEGIN { print ms / 1000 }')
fps=$(game_int32 "$GAME" "$GAME_PID" g_nFps)
presented=$(awk -v f="$fps" -v s="$seconds" 'BEGIN { printf "%d", f * s }')
say "idle turn: $shown frames shown in $seconds s while the game presents $fps a second (about $presented)"
[ "$fps" -ge 10 ] || fail "the game's counter reads $fps frames a second"
[ $((shown * 2)) -lt "$presented" ] || fail "an idle turn showed $shown of about $presented frames"
[ "$shown" -ge 1 ] || fail "an idle turn showed no frame at all (the idle animation changes it)"

# ---- Xvfb has no GPU: OpenGL would be drawn on the CPU by Mesa's threads, so the window is -----
# drawn by SDL's software renderer instead. Those threads may be there (OpenGL was asked what it
# is), but they draw nothing: they do not wake while frames are shown.
rasterizer_wakeups() { # PID: wake-ups so far of the threads of Mesa's software rasterizer
    local n=0 t
    for t in /proc/"$1"/task/*; do
        grep -q -E '^(llvmpipe|softpipe)' "$t/comm" 2>/dev/null || continue
        n=$((n + $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null || echo 0)))
    done
    echo "$n"
}
w0=$(rasterizer_wakeups "$GAME_PID"); n0=$(lines)
sleep 2
w1=$(rasterizer_wakeups "$GAME_PID"); n1=$(lines)
[ $((n1 - n0)) -ge 1 ] || fail "no frame shown in 2 s of the idle turn"
[ "$w1" = "$w0" ] \
    || fail "Mesa's rasterizer woke $((w1 - w0)) times for $((n1 - n0)) frames shown: the window is drawn through OpenGL on the CPU"
say "$((n1 - n0)) frames shown without waking OpenGL's software rasterizer"

# ---- A window uncovered after a stretch of skipped frames shows the current picture ---------
shot "$WORK/idle.png"
uncovered_shot "$WORK/idle_uncovered.png"
cp "$WORK/idle_uncovered.png" "$SHOTS/present_skip_idle_uncovered.png"
[ "$(magenta "$WORK/idle_uncovered.png")" = 0 ] || fail "the uncovered window still shows the covering window"
[ "$(region_sum "$WORK/idle_uncovered.png" $PANEL)" = "$(region_sum "$WORK/idle.png" $PANEL)" ] \
    || fail "the uncovered window's panel is not the one shown before"
[ "$(brightest "$WORK/idle_uncovered.png")" != 0 ] || fail "the uncovered window is black"
say "uncovered in the idle turn, the window shows the current picture"

# ---- A frame that changes is shown: Up turns the angle readout ---------------------------------
[ -n "$(game_window)" ] || fail "no game window"
focus_game
before=$(lines)
xdotool keydown Up
sleep 0.4
xdotool keyup Up
sleep 0.3
shot "$WORK/turned.png"
cp "$WORK/turned.png" "$SHOTS/present_skip_turned.png"
[ $(($(lines) - before)) -ge 3 ] || fail "turning the barrel showed $(($(lines) - before)) frames"
[ "$(region_sum "$WORK/turned.png" $PANEL)" != "$(region_sum "$WORK/idle.png" $PANEL)" ] \
    || fail "the panel still shows the old angle"
say "Up turned the barrel: $(($(lines) - before)) frames shown, the new angle on screen"

xdotool key Escape
deadline=$(($(now_ms) + 10000))
while alive; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "still running 10 s after Escape"
    sleep 0.1
done
wait "$GAME_PID"
rc=$?
GAME_PID=
[ "$rc" = 0 ] || fail "exit code $rc after Escape"

# ---- The player's own choice of renderer stands: OpenGL asked for draws through OpenGL -------
RUN=opengl
: >"$LOG"
(cd "$WORK/data" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    SDL_RENDER_DRIVER=opengl CORVALE_PRESENT_LOG="$LOG" LD_PRELOAD="$WORK/present_log.so" "$GAME") \
    >"$WORK/opengl.out" 2>"$WORK/opengl.err" &
GAME_PID=$!
deadline=$(($(now_ms) + 60000))
until [ "$(lines)" -ge 30 ]; do
    alive || fail "the game ended before its first frames ($(cat "$WORK/opengl.err"))"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no frames within 60 s"
    sleep 0.2
done
w0=$(rasterizer_wakeups "$GAME_PID"); n0=$(lines)
sleep 1
w1=$(rasterizer_wakeups "$GAME_PID"); n1=$(lines)
[ $((n1 - n0)) -ge 1 ] && [ "$w1" -gt "$w0" ] \
    || fail "SDL_RENDER_DRIVER=opengl: $((n1 - n0)) frames shown, Mesa's rasterizer woke $((w1 - w0)) times"
say "SDL_RENDER_DRIVER=opengl: $((n1 - n0)) frames shown through OpenGL, its rasterizer woke $((w1 - w0)) times"
stop_game
say "all checks passed"
exit 0
