#!/usr/bin/env bash
# The duel over the network in two real windows: two X servers of our own, one game hosting
# (corvale --duel --host PORT) and one joining it over 127.0.0.1 through a link of this script's
# own (lib/udp_link.c) that loses 15% of the datagrams both ways, each person firing once with
# xdotool in their own window. The link is cut for 4 s in the middle of the first turn, and
# again from the second person's launch across the hand-over that follows: both times the duel
# goes on by itself once the link is back. Both windows' traces (--trace) are the same line for line, both
# records (--record) play back in corvale-sim to that trace. While one person acts and the other
# machine is stopped (SIGSTOP), the acting window shows "waiting for the other person" over the
# game after 3 s, and the game goes on when the other comes back. Alt+Enter and F12 in the
# watching window stay there. Escape in the acting window ends both: status 0 there, 3 (the
# other person left) on the other side.
#
# usage: net.sh BUILD_DIR      (NET_CUT_SECONDS=9 cuts for 9 s instead of 4; NET_LOSS=30 loses
#                             30% instead of 15)
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" net "$@"
GAME=$BUILD/corvale
SIM=$BUILD/corvale-sim
LOSS=${NET_LOSS:-15}
DATA=$BUILD/data

need_files "$GAME" "$SIM" "$DATA/Duel.Spr"
need_tools Xvfb xdotool xdpyinfo import convert cc
cc -O2 -o "$WORK/udp_link" "$HERE/lib/udp_link.c" 2>"$WORK/cc.err" || fail "cannot build udp_link"

# Two games and two X servers of this script's own, stopped at exit (the prologue stops the
# last X server started, and nothing of a game it did not start itself).
PIDS=()
XVFB_PIDS=()
at_exit() {
    local p
    for p in "${PIDS[@]}"; do
        kill -CONT "$p" 2>/dev/null
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    for p in "${XVFB_PIDS[@]}"; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
}

# One X server for each person.
start_xvfb 640 480
XA=$DISPLAY
XVFB_PIDS+=("$XVFB_PID")
start_xvfb 640 480
XB=$DISPLAY
XVFB_PIDS+=("$XVFB_PID")
DISPLAY=$XA xdotool mousemove 320 240
DISPLAY=$XB xdotool mousemove 320 240

# start SIDE DISPLAY ARGS...: a game in its own X server, its files $WORK/SIDE.*; sets PID_SIDE.
start() {
    local side=$1 display=$2
    shift 2
    mkdir -p "$WORK/config-$side"
    mkdir -p "$WORK/pictures-$side"
    (cd "$DATA" && exec env DISPLAY="$display" XDG_CONFIG_HOME="$WORK/config-$side" \
        XDG_PICTURES_DIR="$WORK/pictures-$side" \
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$GAME" --duel --no-logo --quick-camera \
        --trace "$WORK/$side.jsonl" --record "$WORK/$side.replay" "$@") \
        >"$WORK/$side.out" 2>"$WORK/$side.err" &
    PIDS+=($!)
    eval "PID_$side=$!"
}
running() { kill -0 "$1" 2>/dev/null; }
count() { # SIDE PATTERN: lines of that side's trace that match
    local n
    n=$(grep -c -- "$2" "$WORK/$1.jsonl" 2>/dev/null)
    echo "${n:-0}"
}
wait_count() { # SIDE PATTERN N SECONDS
    local deadline=$(($(now_ms) + $4 * 1000)) pid
    eval "pid=\$PID_$1"
    while [ "$(count "$1" "$2")" -lt "$3" ]; do
        running "$pid" || fail "the $1 game ended while waiting for $3 × $2"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $3 × $2 in the $1 trace within $4 s"
        sleep 0.1
    done
}
# on SIDE COMMAND...: xdotool in that side's X server, its window focused.
on() {
    local side=$1 display
    shift
    [ "$side" = host ] && display=$XA || display=$XB
    local win
    win=$(DISPLAY=$display xdotool search --onlyvisible --classname '^corvale$' 2>/dev/null | tail -n 1)
    [ -n "$win" ] && DISPLAY=$display xdotool windowfocus "$win" 2>/dev/null
    DISPLAY=$display xdotool "$@"
}
hold() { # SIDE KEY SECONDS
    on "$1" keydown "$2"
    sleep "$3"
    on "$1" keyup "$2"
}
field() { sed -E "s/.*\"$2\": (\"([^\"]*)\"|\[([^]]*)\]|([^,}]*)).*/\2\3\4/" <<<"$1"; }
# brightest SIDE X Y W H: the brightest grey level in that part of the side's screen.
brightest() {
    local display
    [ "$1" = host ] && display=$XA || display=$XB
    DISPLAY=$display "$IMPORT" -window root -crop "$4x$5+$2+$3" -depth 8 gray:- 2>/dev/null |
        od -An -tu1 -v | tr -s ' ' '\n' | sort -nu | tail -n 1
}

# ---- Connecting ------------------------------------------------------------------------------
# A port of this run's own, below the system's range for ports it hands out (where the unit
# tests' ports come from); one another program holds is tried again with another.
for try in 1 2 3 4 5; do
    PORT=$((20000 + (RANDOM % 12000)))
    start host "$XA" --host "$PORT"
    deadline=$(($(now_ms) + 20000))
    until grep -q "waiting for the other person to join" "$WORK/host.err" 2>/dev/null; do
        running "$PID_host" || break
        [ "$(now_ms)" -lt "$deadline" ] || fail "the host did not listen within 20 s"
        sleep 0.1
    done
    running "$PID_host" && break
    wait "$PID_host"
done
running "$PID_host" || fail "the host could not listen on any port tried"
say "hosting on port $PORT"
# The joining side reaches the host through the lossy link, on a port of its own.
for try in 1 2 3 4 5; do
    LINK_PORT=$((20000 + (RANDOM % 12000)))
    [ "$LINK_PORT" = "$PORT" ] && continue
    "$WORK/udp_link" "$LINK_PORT" "$PORT" "$LOSS" 280 >"$WORK/link.out" 2>"$WORK/link.err" &
    LINK=$!
    PIDS+=("$LINK")
    deadline=$(($(now_ms) + 5000))
    until grep -q ready "$WORK/link.out" 2>/dev/null; do
        running "$LINK" || break
        [ "$(now_ms)" -lt "$deadline" ] || fail "the link did not start within 5 s"
        sleep 0.05
    done
    running "$LINK" && break
done
running "$LINK" || fail "the link could not take any port tried"
# cut SECONDS: nothing passes either way for that long.
CUT=${NET_CUT_SECONDS:-4}
cut() {
    kill -USR1 "$LINK"
    sleep "$1"
    kill -USR2 "$LINK"
}
start join "$XB" --join "127.0.0.1:$LINK_PORT"
wait_count host '"mode": "GM_BATTLE"' 1 60
wait_count join '"mode": "GM_BATTLE"' 1 60
STAGE=$(grep -m1 '"event": "stage"' "$WORK/host.jsonl")
FIRST=$(field "$STAGE" opener)
case "$FIRST" in
player1) A=host B=join SECOND=player2 SECOND_TURN=BS_ENEMY_TURN FIRST_TURN=BS_PLAYER_TURN ;;
player2) A=join B=host SECOND=player1 SECOND_TURN=BS_PLAYER_TURN FIRST_TURN=BS_ENEMY_TURN ;;
*) fail "the stage line names no opener: $STAGE" ;;
esac
say "the toss gave the first turn to $FIRST (the $A window)"

# fire SIDE WHO: that person holds space in their own window until their launch is in the trace.
fire() {
    local n
    for try in 1 2 3 4 5 6; do
        hold "$1" space 0.5
        deadline=$(($(now_ms) + 3000))
        while [ "$(count "$1" "\"by\": \"$2\"")" -lt 1 ] && [ "$(now_ms)" -lt "$deadline" ]; do
            sleep 0.1
        done
        [ "$(count "$1" "\"by\": \"$2\"")" -ge 1 ] && return 0
    done
    fail "$2 never fired from the $1 window"
}

# ---- Each person fires once, in their own window ---------------------------------------------
# The link is cut in the middle of the first turn: the watching side waits, and both go on.
cut "$CUT"
say "the link was cut for $CUT s in $FIRST's turn"
fire "$A" "$FIRST"
say "$FIRST fired in the $A window"
wait_count "$B" "\"by\": \"$FIRST\"" 1 20
wait_count "$B" "\"state\": \"$SECOND_TURN\"" 1 30
# The window that watches switches to a window and back, and saves a screenshot: all its own,
# nothing of it in either game (the traces below stay the same).
on "$A" key alt+Return
sleep 0.7
on "$A" key alt+Return
sleep 0.7
on "$A" key F12
deadline=$(($(now_ms) + 10000))
until ls "$WORK/pictures-$A"/corvale-*.png >/dev/null 2>&1; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "F12 in the watching $A window saved no screenshot"
    sleep 0.1
done
say "Alt+Enter twice and F12 in the watching $A window: a screenshot there"
fire "$B" "$SECOND"
# Cut from the launch on, across the hand-over that follows the shot.
cut "$CUT"
say "$SECOND fired in the $B window; the link was cut for $CUT s from there"
wait_count "$A" "\"by\": \"$SECOND\"" 1 20
# The turn comes back to the first person.
wait_count "$A" "\"state\": \"$FIRST_TURN\"" 2 30
eval "PID_A=\$PID_$A PID_B=\$PID_$B"

# ---- The other machine stops answering: the acting window says so, and goes on after ---------
kill -STOP "$PID_B"
sleep 4.5
BAND=$(brightest "$A" 0 215 120 50)
CENTRE=$(brightest "$A" 120 215 400 50)
DISPLAY=$([ "$A" = host ] && echo "$XA" || echo "$XB") "$IMPORT" -window root "$WORK/waiting.png" 2>/dev/null
kill -CONT "$PID_B"
say "while the $B game was stopped: the band's left end at most $BAND, its middle $CENTRE"
[ "${BAND:-255}" -le 90 ] || fail "no dark band over the game while waiting (brightest $BAND)"
[ "${CENTRE:-0}" -ge 230 ] || fail "no line on the band while waiting (brightest $CENTRE)"
deadline=$(($(now_ms) + 10000))
until [ "$(brightest "$A" 0 215 120 50)" -gt 90 ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the notice stayed after the other came back"
    sleep 0.2
done
say "the notice went away once the $B game came back"

# ---- Escape in the acting window ends both ---------------------------------------------------
on "$A" key Escape
for side in "$A" "$B"; do
    eval "pid=\$PID_$side"
    deadline=$(($(now_ms) + 20000))
    while running "$pid"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the $side game did not end within 20 s"
        sleep 0.1
    done
    wait "$pid"
    eval "STATUS_$side=$?"
done
eval "SA=\$STATUS_$A SB=\$STATUS_$B"
[ "$SA" = 0 ] || fail "the window where Escape was pressed ended with $SA"
[ "$SB" = 3 ] || fail "the other window ended with $SB, not 3 (the other person left)"
grep -q "you left the duel" "$WORK/$A.err" || fail "the $A window did not say that you left"
grep -q "the other person left" "$WORK/$B.err" || fail "the $B window did not say the other left"
say "Escape in the $A window: status 0 there, 3 in the $B window"

# ---- One game in both windows, and in both records -------------------------------------------
cmp -s "$WORK/host.jsonl" "$WORK/join.jsonl" || {
    diff "$WORK/host.jsonl" "$WORK/join.jsonl" | head -n 10 >&2
    fail "the two windows' traces differ"
}
say "both traces the same: $(wc -l <"$WORK/host.jsonl") lines, $(grep -c '"event": "launch"' "$WORK/host.jsonl") launches"
for side in host join; do
    "$SIM" --data "$DATA" --replay "$WORK/$side.replay" >"$WORK/replayed-$side.jsonl" \
        2>"$WORK/replayed-$side.err" || fail "the $side record did not play back"
    cmp -s "$WORK/replayed-$side.jsonl" "$WORK/host.jsonl" || {
        diff "$WORK/replayed-$side.jsonl" "$WORK/host.jsonl" | head -n 10 >&2
        fail "the $side record plays back to another trace"
    }
done
say "both records play back to the windows' trace"
say "PASS"
