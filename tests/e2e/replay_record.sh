#!/usr/bin/env bash
# A game played in the real program, checked headlessly: the real program runs in Xvfb with
# --record and --trace and is played as a person would with xdotool (the logo, aiming with the
# arrow keys, charging with the space bar, two shots each way; the quick camera, kept in the
# record), then Escape ends it. The record
# is played back by corvale-sim: its trace must be the real game's, event for event. A second
# game, ended by SIGTERM during the stage intro, must leave a complete record that plays
# back to the same place. Reports the records' sizes and how long it took.
#
# usage: replay_record.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" replay_record "$@"
GAME=$BUILD/corvale
SIM=$BUILD/corvale-sim
DATA=$BUILD/data

need_files "$GAME" "$SIM" "$DATA/Stage01.bmp"
need_tools Xvfb xdotool xdpyinfo

start_xvfb 640 480
xdotool mousemove 320 240

start_game() { # NAME: records into NAME.replay, traces into NAME.jsonl
    (cd "$DATA" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$WORK/$1.raw" "$GAME" --quick-camera --record "$WORK/$1.replay" \
        --trace "$WORK/$1.jsonl") >"$WORK/$1.out" 2>"$WORK/$1.err" &
    GAME_PID=$!
}
count() { # NAME PATTERN: lines of the trace that match
    local n
    n=$(grep -c -- "$2" "$WORK/$1.jsonl" 2>/dev/null)
    echo "${n:-0}"
}
wait_count() { # NAME PATTERN N SECONDS: waits until the trace has N lines matching
    local deadline=$(($(now_ms) + $4 * 1000))
    while [ "$(count "$1" "$2")" -lt "$3" ]; do
        alive || fail "the game ended while waiting for $3 × $2"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $3 × $2 in the trace within $4 s"
        sleep 0.1
    done
}
finish_game() { # SECONDS: waits for the game to end; its exit code in $rc
    local deadline=$(($(now_ms) + $1 * 1000))
    while alive; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the game did not end within $1 s"
        sleep 0.05
    done
    wait "$GAME_PID"
    rc=$?
    GAME_PID=
}

# ---- A game played with the keyboard ---------------------------------------------------------
T0=$(now_ms)
start_game played
# The player's turns: the first comes with the battle (the stage intro already set it), each
# later one after the opponent's shot. The keys are taken once the camera rests on the tank,
# so a shot is tried again until the trace shows it launched.
PLAYER_TURN='"state": "BS_PLAYER_TURN"'
wait_count played '"mode": "GM_BATTLE"' 1 150
say "the logo and the stage intro went by in $((($(now_ms) - T0) / 1000)) s"
fire() { # SHOT HOLD_SECONDS
    local try
    for try in 1 2 3 4 5 6; do
        focus_game
        xdotool keydown Up
        sleep 0.3
        xdotool keyup Up
        xdotool keydown space
        sleep "$2"
        xdotool keyup space
        local deadline=$(($(now_ms) + 3000))
        while [ "$(now_ms)" -lt "$deadline" ]; do
            [ "$(count played '"by": "player"')" -ge "$1" ] && return 0
            sleep 0.1
        done
    done
    fail "shot $1: the player's tank never fired"
}
for shot in 1 2; do
    wait_count played "$PLAYER_TURN" "$shot" 150
    fire "$shot" "$([ "$shot" = 1 ] && echo 1.2 || echo 0.4)"
    say "shot $shot fired by the player"
    wait_count played '"by": "enemy"' "$shot" 150
    wait_count played '"event": "explode"' $((2 * shot)) 150
    say "shot $shot fired by the opponent"
done
wait_count played "$PLAYER_TURN" 3 150
focus_game
xdotool key Escape
finish_game 10
[ "$rc" = 0 ] || fail "the played game's exit code was $rc, not 0"
T1=$(now_ms)
tail -n 1 "$WORK/played.jsonl" | grep -q '"event": "end", "result": "quit"' ||
    fail "the trace does not end with the quit: $(tail -n 1 "$WORK/played.jsonl")"
say "played for $(((T1 - T0) / 1000)) s; record $(stat -c %s "$WORK/played.replay") bytes, trace $(wc -l <"$WORK/played.jsonl") lines"

"$SIM" --data "$DATA" --replay "$WORK/played.replay" >"$WORK/replayed.jsonl" 2>"$WORK/sim.err" ||
    fail "corvale-sim could not play the record back"
if ! cmp -s "$WORK/played.jsonl" "$WORK/replayed.jsonl"; then
    diff "$WORK/played.jsonl" "$WORK/replayed.jsonl" | head -n 20 >&2
    fail "the record played back headlessly is not the game played"
fi
say "played back headlessly: the same $(wc -l <"$WORK/replayed.jsonl") events"

# ---- A game ended by SIGTERM ----------------------------------------------------------
# During the stage intro, keys held: the game is mid-step, far from any ending of its own.
start_game ended
wait_count ended '"event": "stage"' 1 150
focus_game
xdotool keydown Down
sleep 2
kill -TERM "$GAME_PID"
xdotool keyup Down
finish_game 10
[ "$rc" = 0 ] || fail "the game ended by SIGTERM had exit code $rc, not 0"
tail -n 1 "$WORK/ended.jsonl" | grep -q '"event": "end"' ||
    fail "the trace of the game ended by SIGTERM has no end: $(tail -n 1 "$WORK/ended.jsonl")"
"$SIM" --data "$DATA" --replay "$WORK/ended.replay" >"$WORK/ended-replayed.jsonl" \
    2>"$WORK/ended-sim.err" || fail "corvale-sim could not play the SIGTERM record back"
if ! cmp -s "$WORK/ended.jsonl" "$WORK/ended-replayed.jsonl"; then
    diff "$WORK/ended.jsonl" "$WORK/ended-replayed.jsonl" | head -n 20 >&2
    fail "the record of the game ended by SIGTERM does not play back to the same end"
fi
say "ended by SIGTERM: record $(stat -c %s "$WORK/ended.replay") bytes, complete, plays back the same"
say "took $((($(now_ms) - T0) / 1000)) s"
