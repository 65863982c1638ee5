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

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" endings "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"
GAME_BIN="$BUILD/corvale"
SCREEN_W=800
SCREEN_H=600
GONE_WITHIN_MS=3000
# CPU allowed while ending: half the time it takes plus a little for the teardown itself. A
# process that spins uses all of it.
CPU_SLACK_MS=400

need_tools Xvfb xdotool xwininfo xdpyinfo pgrep getconf "$IMPORT"
need_built "$GAME_BIN"
need_files "$BUILD/data/Back.bmp"

HELPER_PID=""
TICK_MS=$((1000 / $(getconf CLK_TCK)))
STARTED_MS=$(now_ms)

stop_x() {
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}
at_exit() {
    [ -n "$HELPER_PID" ] && kill -KILL "$HELPER_PID" 2>/dev/null
}

# ---- Helpers ---------------------------------------------------------------------------------

# start_run NAME [FILE...]: an X server of its own, and the game in a copy of the data folder
# without those files.
start_run() {
    local name=$1
    shift
    start_xvfb "$SCREEN_W" "$SCREEN_H" >/dev/null
    rm -rf "$WORK/data"
    cp -r "$BUILD/data" "$WORK/data"
    local f
    for f in "$@"; do rm -f "$WORK/data/$f"; done
    start_game "$name" "$WORK/data" "$GAME_BIN"
}

# User plus system time of a process in ms; empty once it is gone.
cpu_ms() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The fields after the name, which may hold anything: state is 3rd, utime 14th, stime 15th.
    set -- ${stat##*) }
    echo $(((${12} + ${13}) * TICK_MS))
}

# The logo is on: the window is up and the picture is wiping in.
wait_for_wipe() {
    wait_for_window
    local deadline=$(($(now_ms) + 30000)) first
    first=$(shot_sum)
    while [ "$(shot_sum)" = "$first" ]; do
        alive || fail "[$RUN] the game ended during its logo"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] the logo did not move in 30 s"
        sleep 0.1
    done
}

# The battle is on: the window is up, and the logo has wiped in, held and given way.
wait_for_battle() {
    wait_for_window
    wait_for_main_loop
}

# The missing picture's message box is up; HELPER_PID is the process SDL shows it in.
wait_for_message_box() {
    wait_for_window
    local deadline=$(($(now_ms) + 30000))
    while [ -z "$(message_box Corvale)" ]; do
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
        if [ -n "$XVFB_PID" ] && [ -n "$(message_box Corvale)" ]; then
            fail "[$RUN] $how: a message box is still on the screen"
        fi
    fi
    say "[$RUN] $how: gone after $took ms with status $rc, $used ms of CPU meanwhile"
    stop_x
}

# ---- The runs --------------------------------------------------------------------------------

# The same checks at each place the game can be: the wait of the logo, the main loop, and a
# message box that holds start-up (no "Back.bmp").
start_run logo-x-stops; wait_for_wipe; end_and_check x-stops 1
start_run logo-sigterm; wait_for_wipe; end_and_check SIGTERM 0
start_run logo-sighup; wait_for_wipe; end_and_check SIGHUP 0
start_run logo-sigint; wait_for_wipe; end_and_check SIGINT 0
start_run box-x-stops Back.bmp; wait_for_message_box; end_and_check x-stops 1
start_run box-sigterm Back.bmp; wait_for_message_box; end_and_check SIGTERM 0
start_run battle-x-dies; wait_for_battle; end_and_check x-dies 1
start_run battle-sigterm; wait_for_battle; end_and_check SIGTERM 0

say "all checks passed in $(($(now_ms) - STARTED_MS)) ms"
exit 0
