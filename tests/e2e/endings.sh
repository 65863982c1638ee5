#!/usr/bin/env bash
# The real program in a real X server (Xvfb) is ended from outside: the X server stops under it
# (as at a logout or a dropped ssh -X connection) during the logo, the battle and a message box,
# and SIGTERM, SIGHUP and SIGINT arrive during the logo, the battle and a message box. Each time
# the process is gone within 3 s with its exit status (1 for a lost display, 0 for a signal), it
# does not burn a core while it ends, a lost display is said in one line, and no message-box
# helper is left behind.
#
# Usage: endings.sh BUILD_DIR   (BUILD_DIR holds corvale and data/)
set -u

BUILD=$(cd "${1:?usage: endings.sh BUILD_DIR}" && pwd)
GAME_BIN="$BUILD/corvale"
IMPORT=/usr/bin/import  # ImageMagick's own
SCREEN_W=800
SCREEN_H=600
GONE_WITHIN_MS=3000
# CPU allowed while ending: half the time it takes plus a little for the teardown itself. A
# process that spins uses all of it.
CPU_SLACK_MS=400

fail() {
    echo "e2e endings: FAIL: $*" >&2
    for f in "$WORK"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
say() { echo "e2e endings: $*"; }
now_ms() { date +%s%3N; }

for tool in Xvfb xdotool xwininfo xdpyinfo pgrep getconf "$IMPORT"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "e2e endings: FAIL: $tool is missing (run scripts/bootstrap)" >&2; exit 1; }
done
[ -x "$GAME_BIN" ] || { echo "e2e endings: FAIL: $GAME_BIN not built" >&2; exit 1; }
[ -f "$BUILD/data/Back.bmp" ] || { echo "e2e endings: FAIL: $BUILD/data has no game data" >&2; exit 1; }

WORK=$(mktemp -d /tmp/corvale-e2e-endings-XXXXXX)
XVFB_PID=""
GAME_PID=""
HELPER_PID=""
TICK_MS=$((1000 / $(getconf CLK_TCK)))
STARTED_MS=$(now_ms)

stop_x() {
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}
cleanup() {
    [ -n "$GAME_PID" ] && kill -KILL "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null
    [ -n "$HELPER_PID" ] && kill -KILL "$HELPER_PID" 2>/dev/null
    stop_x
    rm -rf "$WORK"
}
trap cleanup EXIT

# shellcheck source=lib/xvfb.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"

# ---- Helpers ---------------------------------------------------------------------------------

# Starts an X server of its own and the game in a copy of the data folder; $1 names the run,
# $2.. are files to leave out.
start_game() {
    RUN=$1
    shift
    rm -f "$WORK/display"
    start_xvfb "$SCREEN_W" "$SCREEN_H" >/dev/null
    rm -rf "$WORK/data"
    cp -r "$BUILD/data" "$WORK/data"
    local f
    for f in "$@"; do rm -f "$WORK/data/$f"; done
    (cd "$WORK/data" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$GAME_BIN") \
        >"$WORK/$RUN.out" 2>"$WORK/$RUN.err" &
    GAME_PID=$!
}

alive() { kill -0 "$GAME_PID" 2>/dev/null; }

# User plus system time of a process in ms; empty once it is gone.
cpu_ms() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The fields after the name, which may hold anything: state is 3rd, utime 14th, stime 15th.
    set -- ${stat##*) }
    echo $(((${12} + ${13}) * TICK_MS))
}

game_window() { xdotool search --onlyvisible --classname '^corvale$' 2>/dev/null | tail -n 1; }
message_box() { xwininfo -root -children 2>/dev/null | awk '/"Corvale": \(\)/ {print $1}' | head -n 1; }
shot_sum() { "$IMPORT" -window root -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

wait_for_window() {
    local deadline=$(($(now_ms) + 30000))
    while [ -z "$(game_window)" ]; do
        alive || fail "[$RUN] the game ended before its window appeared"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no window in 30 s on $DISPLAY"
        sleep 0.1
    done
}

# The logo is on: the window is up and the picture is wiping in.
wait_for_logo() {
    wait_for_window
    local deadline=$(($(now_ms) + 30000)) first
    first=$(shot_sum)
    while [ "$(shot_sum)" = "$first" ]; do
        alive || fail "[$RUN] the game ended during its logo"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] the logo did not move in 30 s"
        sleep 0.1
    done
}

# The battle is on once the logo has wiped in, held still for its 3 s, and frames change again.
wait_for_battle() {
    wait_for_window
    local deadline=$(($(now_ms) + 120000)) prev cur changed=0 held=0 still_since
    prev=$(shot_sum)
    still_since=$(now_ms)
    while :; do
        alive || fail "[$RUN] the game ended before its battle"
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

# The missing picture's message box is up; HELPER_PID is the process SDL shows it in.
wait_for_message_box() {
    wait_for_window
    local deadline=$(($(now_ms) + 30000))
    while [ -z "$(message_box)" ]; do
        alive || fail "[$RUN] the game ended without its message box"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no message box in 30 s"
        sleep 0.1
    done
    HELPER_PID=$(pgrep -P "$GAME_PID" | head -n 1)
    [ -n "$HELPER_PID" ] || fail "[$RUN] no helper process shows the message box"
}

# Does $1 (signal a process, or stop the X server) and checks the game is gone within the bound
# with exit status $2, without spinning on the way.
end_and_check() {
    local how=$1 want=$2 start cpu0 cpu last now rc
    start=$(now_ms)
    cpu0=$(cpu_ms "$GAME_PID")
    last=$start
    cpu=$cpu0
    case $how in
        x-stops) kill -TERM "$XVFB_PID" ;;      # a server that shuts down, as at a logout
        x-dies) kill -KILL "$XVFB_PID"; { wait "$XVFB_PID"; } 2>/dev/null; XVFB_PID="" ;;  # a connection that breaks off
        SIG*) kill -s "$how" "$GAME_PID" ;;
    esac
    while alive; do
        now=$(now_ms)
        [ $((now - start)) -le "$GONE_WITHIN_MS" ] \
            || fail "[$RUN] $how: still running $GONE_WITHIN_MS ms later (cpu $(($(cpu_ms "$GAME_PID") - cpu0)) ms)"
        local c
        c=$(cpu_ms "$GAME_PID")
        [ -n "$c" ] && { cpu=$c; last=$now; }
        sleep 0.02
    done
    wait "$GAME_PID"
    rc=$?
    GAME_PID=""
    local took=$(($(now_ms) - start)) used=$((cpu - cpu0)) seen=$((last - start))
    [ "$rc" = "$want" ] || fail "[$RUN] $how: exit status $rc, not $want"
    [ "$used" -le $((seen / 2 + CPU_SLACK_MS)) ] \
        || fail "[$RUN] $how: used $used ms of CPU in the $seen ms it took to end"
    if [ -n "$HELPER_PID" ]; then
        # Gone, or a zombie nobody has reaped yet: either way it shows nothing any more.
        local state
        state=$(cat "/proc/$HELPER_PID/stat" 2>/dev/null) && state=${state##*) } && state=${state%% *}
        [ -z "$state" ] || [ "$state" = Z ] || fail "[$RUN] $how: the message-box helper is still there"
        HELPER_PID=""
    fi
    grep -q 'XIO' "$WORK/$RUN.err" && fail "[$RUN] $how: Xlib's own fatal error report came through"
    if [ "$want" = 1 ]; then
        [ "$(grep -c '^corvale: lost the connection to the display :[0-9]*; ending$' "$WORK/$RUN.err")" = 1 ] \
            || fail "[$RUN] $how: not one line saying the display was lost"
    else
        grep -q 'lost the connection' "$WORK/$RUN.err" && fail "[$RUN] $how: a signal was taken for a lost display"
        if [ -n "$XVFB_PID" ] && [ -n "$(message_box)" ]; then
            fail "[$RUN] $how: a message box is still on the screen"
        fi
    fi
    say "[$RUN] $how: gone after $took ms with status $rc, $used ms of CPU meanwhile"
    stop_x
}

# ---- The runs --------------------------------------------------------------------------------

# The same checks at each place the game can be: the wait of the logo, the main loop, and a
# message box that holds start-up (no "Back.bmp").
start_game logo-x-stops; wait_for_logo; end_and_check x-stops 1
start_game logo-sigterm; wait_for_logo; end_and_check SIGTERM 0
start_game logo-sighup; wait_for_logo; end_and_check SIGHUP 0
start_game logo-sigint; wait_for_logo; end_and_check SIGINT 0
start_game box-x-stops Back.bmp; wait_for_message_box; end_and_check x-stops 1
start_game box-sigterm Back.bmp; wait_for_message_box; end_and_check SIGTERM 0
start_game battle-x-dies; wait_for_battle; end_and_check x-dies 1
start_game battle-sigterm; wait_for_battle; end_and_check SIGTERM 0

say "all checks passed in $(($(now_ms) - STARTED_MS)) ms"
exit 0
