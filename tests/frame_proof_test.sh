#!/usr/bin/env bash
# Drawing a frame only when its draws differ from the last frame's changes no picture: whole
# games and a duel on the test host, drawn both ways (the frame's draw list, and every frame
# drawn in full with SDL's own blitters as before the list), present the same pictures, hash
# for hash, and print the same traces, byte for byte. Each way must also be what it claims: drawn in full,
# every present is a frame drawn; with the list, some are not (a still frame is not drawn
# again).
# Usage: tests/frame_proof_test.sh BUILD_DIR
set -euo pipefail

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# run NAME ARGS...: corvale-sim ARGS in the background, drawn both ways.
pids=()
names=()
run() {
    local name=$1
    shift
    "$build/corvale-sim" "$@" --frame-hashes "$scratch/$name.list" >"$scratch/$name.list.jsonl" \
        2>"$scratch/$name.list.err" &
    pids+=($!)
    "$build/corvale-sim" "$@" --draw-every-frame --frame-hashes "$scratch/$name.full" \
        >"$scratch/$name.full.jsonl" 2>"$scratch/$name.full.err" &
    pids+=($!)
    names+=("$name")
}

# check NAME: the two ways of game NAME agree.
check() {
    local name=$1 presents drawn_list drawn_full
    presents=$(($(wc -l <"$scratch/$name.full") - 1))
    read -r _ _ _ drawn_list < <(tail -n 1 "$scratch/$name.list")
    read -r _ _ _ drawn_full < <(tail -n 1 "$scratch/$name.full")
    if ! cmp -s "$scratch/$name.list.jsonl" "$scratch/$name.full.jsonl" ||
        ! cmp -s "$scratch/$name.list.err" "$scratch/$name.full.err"; then
        echo "FAIL: $name: the traces differ"
        diff "$scratch/$name.full.jsonl" "$scratch/$name.list.jsonl" | head -5
        failures=$((failures + 1))
    elif ! cmp -s <(head -n -1 "$scratch/$name.list") <(head -n -1 "$scratch/$name.full"); then
        echo "FAIL: $name: presented pictures differ (present, hash drawn in full | with the list):"
        diff <(head -n -1 "$scratch/$name.full") <(head -n -1 "$scratch/$name.list") | head -6
        failures=$((failures + 1))
    elif ((presents < 100 || drawn_full != presents || drawn_list >= drawn_full)); then
        echo "FAIL: $name: $presents presents, the list drew $drawn_list frames, in full $drawn_full"
        failures=$((failures + 1))
    else
        echo "$name: $presents pictures the same both ways; frames drawn $drawn_list instead of $drawn_full"
    fi
}

# A player that waits through most of its first turn, then walks, aims, charges and fires.
cat >"$scratch/wait-then-play.keys" <<'KEYS'
0
3000 right
3100 -
3150 left
3190 -
3200 up
3260 -
3400 space
3440 -
KEYS

run aim
run self --player self
run quick-camera --quick-camera
run wait-then-play --player "keys:$scratch/wait-then-play.keys" --max-steps 6000
run duel --duel --seed 7
for pid in "${pids[@]}"; do
    wait "$pid" || { echo "FAIL: a run of corvale-sim failed"; failures=$((failures + 1)); }
done
for name in "${names[@]}"; do
    check "$name"
done

if ((failures > 0)); then
    exit 1
fi
