#!/usr/bin/env bash
# A duel in the real program: corvale --duel --no-logo --quick-camera in Xvfb, played with
# xdotool as two people at one keyboard would. The person who opens the stage (the toss says
# who) aims and fires; then the other person's keys walk, aim and fire the other tank, which
# the trace (--trace) shows: each launch by its own side, the second one from a new place and at
# a new heading. A screenshot taken while the second person aims shows the duel's panel (the
# names PLAYER 1 and PLAYER 2 from Duel.Spr, not the designed YOU and ENEMY) and the second
# person's heading on the dial. Escape ends it with status 0; the record (--record) then plays
# back as the same duel, event for event, headless in corvale-sim and in the window.
#
# usage: duel.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" duel "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"
GAME=$BUILD/corvale
SIM=$BUILD/corvale-sim
SPRTOOL=$BUILD/tools/sprtool/sprtool
DATA=$BUILD/data

need_files "$GAME" "$SIM" "$SPRTOOL" "$DATA/Duel.Spr"
need_tools Xvfb xdotool xdpyinfo import convert compare

start_xvfb 640 480
xdotool mousemove 320 240

count() { # PATTERN: lines of the trace that match
    local n
    n=$(grep -c -- "$1" "$WORK/duel.jsonl" 2>/dev/null)
    echo "${n:-0}"
}
wait_count() { # PATTERN N SECONDS
    local deadline=$(($(now_ms) + $3 * 1000))
    while [ "$(count "$1")" -lt "$2" ]; do
        alive || fail "the game ended while waiting for $2 × $1"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $2 × $1 in the trace within $3 s"
        sleep 0.1
    done
}
hold() { # KEY SECONDS
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
# field LINE KEY: a field's raw value in a trace line.
field() { sed -E "s/.*\"$2\": (\"([^\"]*)\"|\[([^]]*)\]|([^,}]*)).*/\2\3\4/" <<<"$1"; }
# pixel FILE X Y: "R G B" of the picture there.
pixel() {
    convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)] %[fx:int(255*p{'"$2"','"$3"'}.g)] %[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}
near() { # "R G B" "R G B": within the 16-bit display's rounding
    local a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    for i in 0 1 2; do
        local d=$((a[i] - b[i]))
        [ "${d#-}" -le 12 ] || return 1
    done
}

# ---- The duel played with the keyboard -------------------------------------------------------
T0=$(now_ms)
start_game game "$DATA" "$GAME" --duel --no-logo --quick-camera --record "$WORK/duel.replay" \
    --trace "$WORK/duel.jsonl"
wait_count '"mode": "GM_BATTLE"' 1 60
STAGE=$(grep -m1 '"event": "stage"' "$WORK/duel.jsonl")
FIRST=$(field "$STAGE" opener)
case "$FIRST" in
player1) SECOND=player2 SECOND_TURN=BS_ENEMY_TURN SECOND_START=$(field "$STAGE" enemy) WALK=Left ;;
player2) SECOND=player1 SECOND_TURN=BS_PLAYER_TURN SECOND_START=$(field "$STAGE" player) WALK=Right ;;
*) fail "the stage line names no opener: $STAGE" ;;
esac
SECOND_START_X=${SECOND_START%%,*}
say "the toss gave the first stage to $FIRST; $SECOND plays second"

# The opener aims up a little and fires; a try during the camera's pan is tried again.
for try in 1 2 3 4 5 6; do
    focus_game
    hold Up 0.3
    hold space 0.6
    deadline=$(($(now_ms) + 3000))
    while [ "$(count "\"by\": \"$FIRST\"")" -lt 1 ] && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.1
    done
    [ "$(count "\"by\": \"$FIRST\"")" -ge 1 ] && break
done
[ "$(count "\"by\": \"$FIRST\"")" -ge 1 ] || fail "$FIRST's tank never fired"
say "$FIRST fired: $(grep -m1 '"event": "launch"' "$WORK/duel.jsonl")"

# The turn passes; the same keyboard now walks (towards the other tank), aims and fires the
# other tank. Walking waits for the camera's pan to the tank, which takes at most about 2 s
# with the quick camera. The screenshot is taken between the aiming and the charge, so its
# dial shows the heading then fired.
# (The intro's turn lines are the opener's: the hand-over's is the first in the second's name.)
wait_count "\"acting\": \"$SECOND\", \"event\": \"turn\", \"state\": \"$SECOND_TURN\"" 1 60
sleep 3
for try in 1 2 3 4 5 6; do
    focus_game
    hold "$WALK" 0.6
    hold Up 0.8
    sleep 0.3
    /usr/bin/import -window root "$WORK/aiming.png" 2>/dev/null
    hold space 0.9
    deadline=$(($(now_ms) + 3000))
    while [ "$(count "\"by\": \"$SECOND\"")" -lt 1 ] && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.1
    done
    [ "$(count "\"by\": \"$SECOND\"")" -ge 1 ] && break
done
[ "$(count "\"by\": \"$SECOND\"")" -ge 1 ] || fail "$SECOND's tank never fired"
LAUNCH=$(grep -m1 "\"by\": \"$SECOND\"" "$WORK/duel.jsonl")
say "$SECOND fired: $LAUNCH"
[ "$(field "$LAUNCH" acting)" = "$SECOND" ] || fail "the launch is not in $SECOND's turn"
X=$(field "$LAUNCH" x)
ANGLE=$(field "$LAUNCH" angle)
if [ "$WALK" = Left ]; then
    [ "$X" -lt "$SECOND_START_X" ] || fail "$SECOND's tank did not walk left from $SECOND_START_X"
else
    [ "$X" -gt "$SECOND_START_X" ] || fail "$SECOND's tank did not walk right from $SECOND_START_X"
fi
# Up raises the barrel for either tank: from straight ahead (0 facing right, 180 facing left)
# towards straight up (270).
if [ "$SECOND" = player2 ]; then
    [ "$ANGLE" -gt 180 ] && [ "$ANGLE" -lt 270 ] || fail "player2 fired at $ANGLE, not up and left"
else
    [ "$ANGLE" -gt 270 ] && [ "$ANGLE" -lt 360 ] || fail "player1 fired at $ANGLE, not up and right"
fi

# The screenshot: the duel's panel, and the second person's heading on the dial.
"$SPRTOOL" unpack "$DATA/Duel.Spr" "$WORK/duel-frames" >/dev/null || fail "cannot unpack Duel.Spr"
"$SPRTOOL" unpack "$DATA/ETC.Spr" "$WORK/etc-frames" >/dev/null || fail "cannot unpack ETC.Spr"
"$SPRTOOL" unpack "$DATA/Player.Spr" "$WORK/tank-frames" >/dev/null || fail "cannot unpack Player.Spr"
# The bars' names, left of the bars, where nothing else is drawn.
for row in 428 455; do
    convert "$WORK/aiming.png" -crop "90x10+150+$row" +repage "$WORK/names-shown.png"
    convert "$WORK/duel-frames/frame_00.bmp" -crop "90x10+150+$((row - 382))" +repage \
        "$WORK/names-duel.png"
    convert "$WORK/etc-frames/frame_00.bmp" -crop "90x10+150+$((row - 382))" +repage \
        "$WORK/names-designed.png"
    differ=$(compare -metric AE -fuzz 6% "$WORK/names-shown.png" "$WORK/names-duel.png" null: 2>&1)
    [ "${differ%% *}" -le 20 ] 2>/dev/null ||
        fail "the panel's names at row $row are not the duel's ($differ pixels differ)"
    differ=$(compare -metric AE -fuzz 6% "$WORK/names-shown.png" "$WORK/names-designed.png" \
        null: 2>&1)
    [ "${differ%% *}" -gt 100 ] 2>/dev/null || fail "the panel at row $row shows the designed names"
done
DIAL=$(awk -v a="$ANGLE" 'BEGIN { r = a * 3.1415926535 / 180; print 72 + int(35 * cos(r)), 430 + int(35 * sin(r)) }')
MARKER=$(pixel "$WORK/tank-frames/frame_10.bmp" 4 4)
SHOWN=$(pixel "$WORK/aiming.png" ${DIAL% *} ${DIAL#* })
near "$SHOWN" "$MARKER" || fail "the dial shows no marker at $DIAL for $SECOND's heading $ANGLE ($SHOWN, marker $MARKER)"
cp "$WORK/aiming.png" "$BUILD/e2e-duel-aiming.png"
say "the screenshot ($BUILD/e2e-duel-aiming.png) shows the duel's panel and $SECOND's heading $ANGLE on the dial at $DIAL"

# Escape ends the duel.
wait_count '"event": "explode"' 2 60
focus_game
xdotool key Escape
exit_within 10000
tail -n 1 "$WORK/duel.jsonl" | grep -q '"event": "end", "result": "quit"' ||
    fail "the trace does not end with the quit: $(tail -n 1 "$WORK/duel.jsonl")"
say "played for $((($(now_ms) - T0) / 1000)) s; record $(stat -c %s "$WORK/duel.replay") bytes"

# ---- The record plays back as the same duel --------------------------------------------------
"$SIM" --data "$DATA" --replay "$WORK/duel.replay" >"$WORK/headless.jsonl" 2>"$WORK/sim.err" ||
    fail "corvale-sim could not play the duel back"
if ! cmp -s "$WORK/duel.jsonl" "$WORK/headless.jsonl"; then
    diff "$WORK/duel.jsonl" "$WORK/headless.jsonl" | head -n 20 >&2
    fail "the duel played back headlessly is not the duel played"
fi
say "played back headlessly: the same $(wc -l <"$WORK/headless.jsonl") events"

start_game window "$DATA" "$GAME" --replay "$WORK/duel.replay" --trace "$WORK/window.jsonl"
exit_within 120000
if ! cmp -s "$WORK/duel.jsonl" "$WORK/window.jsonl"; then
    diff "$WORK/duel.jsonl" "$WORK/window.jsonl" | head -n 20 >&2
    fail "the duel played back in the window is not the duel played"
fi
say "played back in the window: the same events"
say "took $((($(now_ms) - T0) / 1000)) s"
