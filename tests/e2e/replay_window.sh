#!/usr/bin/env bash
# A headless game shown in the window: corvale-sim plays a game (a key file: aim, fire, two
# shots each way, then Escape; the quick camera) and records it; the real program in Xvfb plays the record back
# with --replay and --trace, at the recorded pace and with its sounds, ignoring the keyboard.
# Its trace must be the runner's, event for event, and it must take at least the time the
# recorded logo alone holds. Then the same record is stopped with Escape, and a cut-off copy
# plays to where it stops; both say so and end with exit code 0. A record of other data files
# is refused, naming the file.
#
# usage: replay_window.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" replay_window "$@"
GAME=$BUILD/corvale
SIM=$BUILD/corvale-sim
DATA=$BUILD/data
LOGO_HOLD_MS=3000  # the logo stays this long after its wipes

need_files "$GAME" "$SIM" "$DATA/Stage01.bmp"
need_tools Xvfb xdotool xdpyinfo

# ---- The headless game ---------------------------------------------------------------------
# With the quick camera (the replay keeps it) and a clock of 5 ms a frame, so the game shown
# is short. Each player's turn
# is found by a run of the runner before the keys for it are written: Down, then a charge.
SIM_OPTS=(--data "$DATA" --quick-camera --frame-ms 5)
turn_steps() { # KEYFILE STEPS: the steps of the player's turns in the battle
    "$SIM" "${SIM_OPTS[@]}" --player "keys:$1" --max-steps "$2" 2>/dev/null |
        sed -n '/"mode": "GM_BATTLE"/,$p' | grep '"state": "BS_PLAYER_TURN"\|"mode": "GM_BATTLE"' |
        sed 's/{"step": \([0-9]*\).*/\1/'
}
printf '1000000 escape\n' >"$WORK/game.keys"
T=$(turn_steps "$WORK/game.keys" 4000 | sed -n 1p)
[ -n "$T" ] || fail "the runner never reached the battle"
printf '%s down\n%s\n%s space\n%s -\n1000000 escape\n' $((T + 20)) $((T + 40)) $((T + 60)) \
    $((T + 160)) >"$WORK/game.keys"
T2=$(turn_steps "$WORK/game.keys" $((T + 8000)) | sed -n 2p)
[ -n "$T2" ] || fail "the player's second turn never came"
# The opponent's second shot is over well within 3000 steps of the player's.
sed -i '$d' "$WORK/game.keys"
printf '%s up\n%s space\n%s -\n%s escape\n' $((T2 + 20)) $((T2 + 50)) $((T2 + 100)) \
    $((T2 + 3000)) >>"$WORK/game.keys"
say "the player's turns begin at steps $T and $T2"
"$SIM" "${SIM_OPTS[@]}" --player "keys:$WORK/game.keys" --record "$WORK/game.replay" \
    >"$WORK/sim.jsonl" 2>"$WORK/sim.err" || fail "corvale-sim could not record its game"
launches() { grep -c "\"by\": \"$2\"" "$1" || true; }
[ "$(launches "$WORK/sim.jsonl" player)" -ge 2 ] && [ "$(launches "$WORK/sim.jsonl" enemy)" -ge 2 ] ||
    fail "the headless game has not two shots each way: $(grep -c launch "$WORK/sim.jsonl") launches"
say "headless game recorded: $(stat -c %s "$WORK/game.replay") bytes, $(wc -l <"$WORK/sim.jsonl") events"

# ---- Played back in the window ---------------------------------------------------------------
start_xvfb 640 480

show() { # NAME RECORD: plays RECORD back, tracing into NAME.jsonl
    (cd "$DATA" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$WORK/$1.raw" "$GAME" --replay "$2" --trace "$WORK/$1.jsonl") \
        >"$WORK/$1.out" 2>"$WORK/$1.err" &
    GAME_PID=$!
}
finish() { # SECONDS: the game's exit code in $rc
    local deadline=$(($(now_ms) + $1 * 1000))
    while alive; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the replay did not end within $1 s"
        sleep 0.05
    done
    wait "$GAME_PID"
    rc=$?
    GAME_PID=
}
T0=$(now_ms)
show shown "$WORK/game.replay"
# The viewer's keys do nothing to the game: arrows and space during the logo and the battle.
sleep 2
focus_game
xdotool key Up Up space Left Return
finish 300
T1=$(now_ms)
[ "$rc" = 0 ] || fail "the replay's exit code was $rc, not 0"
if ! cmp -s "$WORK/sim.jsonl" "$WORK/shown.jsonl"; then
    diff "$WORK/sim.jsonl" "$WORK/shown.jsonl" | head -n 20 >&2
    fail "the game shown in the window is not the headless game"
fi
[ $((T1 - T0)) -ge "$LOGO_HOLD_MS" ] || fail "the replay took $((T1 - T0)) ms: faster than its game"
[ -s "$WORK/shown.raw" ] || fail "the replay played no sound"
say "shown in the window in $(((T1 - T0) / 1000)) s: the same $(wc -l <"$WORK/shown.jsonl") events"

# ---- Stopped by the viewer, a cut-off copy ----------------------------------------------------
show stopped "$WORK/game.replay"
sleep 2
focus_game
xdotool key Escape
finish 10
[ "$rc" = 0 ] || fail "a replay stopped with Escape had exit code $rc, not 0"
grep -q "stopped with Escape" "$WORK/stopped.err" || fail "the stopped replay did not say so"
tail -n 1 "$WORK/stopped.jsonl" | grep -q '"result": "stopped"' || fail "the stopped replay's trace has no end"
say "Escape stops a replay"

head -c $(($(stat -c %s "$WORK/game.replay") * 3 / 4)) "$WORK/game.replay" >"$WORK/cut.replay"
show cut "$WORK/cut.replay"
finish 300
[ "$rc" = 0 ] || fail "a cut-off replay had exit code $rc, not 0"
grep -q "the record is cut off after" "$WORK/cut.err" || fail "the cut-off replay did not say so"
n=$(($(wc -l <"$WORK/cut.jsonl") - 1))
head -n "$n" "$WORK/sim.jsonl" | cmp -s - <(head -n "$n" "$WORK/cut.jsonl") ||
    fail "the cut-off replay is not the start of the game"
say "a cut-off record plays to where it stops ($n events) and says so"

# ---- Other data ------------------------------------------------------------------------------
cp -r "$DATA" "$WORK/data"
printf 'x' >>"$WORK/data/Stage02.bmp"
"$GAME" --data "$WORK/data" --replay "$WORK/game.replay" >"$WORK/other.out" 2>"$WORK/other.err"
rc=$?
[ "$rc" = 2 ] || fail "a record of other data files was not refused (exit code $rc)"
grep -q "Stage02.bmp differs" "$WORK/other.err" || fail "the refusal does not name Stage02.bmp: $(cat "$WORK/other.err")"
say "a record of other data files is refused: $(cat "$WORK/other.err")"
say "took $((($(now_ms) - T0) / 1000)) s"
