#!/usr/bin/env bash
# Drawing a frame only when its draws differ from the last frame's changes no picture: whole
# games and a duel on the test host, drawn both ways (the frame's draw list, and every frame
# drawn in full with SDL's own blitters as before the list), present the same pictures, hash
# for hash, and print the same traces, byte for byte. Each way must also be what it claims: drawn in full,
# every present is a frame drawn; with the list, some are not (a still frame is not drawn
# again, and some are drawn only where they differ from the last). And a present whose back buffer keeps the content version of the present before it,
# which the SDL host neither compares nor uploads, is the same picture as that one; and one
# that says it changed only some rows since the present before changed no other.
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

# pictures FILE: the presents' numbers and hashes, without the versions and the last line.
pictures() { head -n -1 "$1" | cut -d' ' -f1,2; }

# check NAME: the two ways of game NAME agree, and a present of the version presented just
# before (which the SDL host does not look at again) is the picture presented just before.
check() {
    local name=$1 presents drawn_list drawn_full part_list repeats
    presents=$(($(wc -l <"$scratch/$name.full") - 1))
    repeats=$(head -n -1 "$scratch/$name.list" | awk '
        NR > 1 && $3 == version { n++; if ($2 != hash) { print "bad " $1; exit } }
        { version = $3; hash = $2 } END { print n + 0 }')
    read -r _ _ _ drawn_list _ part_list _ rows_said _ rows_wrong < <(tail -n 1 "$scratch/$name.list")
    read -r _ _ _ drawn_full _ _ < <(tail -n 1 "$scratch/$name.full")
    if ! cmp -s "$scratch/$name.list.jsonl" "$scratch/$name.full.jsonl" ||
        ! cmp -s "$scratch/$name.list.err" "$scratch/$name.full.err"; then
        echo "FAIL: $name: the traces differ"
        diff "$scratch/$name.full.jsonl" "$scratch/$name.list.jsonl" | head -5
        failures=$((failures + 1))
    elif ! cmp -s <(pictures "$scratch/$name.list") <(pictures "$scratch/$name.full"); then
        echo "FAIL: $name: presented pictures differ (present, hash drawn in full | with the list):"
        diff <(pictures "$scratch/$name.full") <(pictures "$scratch/$name.list") | head -6
        failures=$((failures + 1))
    elif [[ $repeats == bad* ]]; then
        echo "FAIL: $name: present ${repeats#bad } has the version of the one before, not its picture"
        failures=$((failures + 1))
    elif ((repeats == 0)); then
        echo "FAIL: $name: no present repeats the version before it: the versions were not looked at"
        failures=$((failures + 1))
    elif ((rows_wrong != 0 || rows_said == 0)); then
        echo "FAIL: $name: of $rows_said presents that said which rows changed, $rows_wrong changed another"
        failures=$((failures + 1))
    elif ((presents < 100 || drawn_full != presents || drawn_list >= drawn_full || part_list == 0)); then
        echo "FAIL: $name: $presents presents, the list drew $drawn_list frames ($part_list in part), in full $drawn_full"
        failures=$((failures + 1))
    else
        echo "$name: $presents pictures the same both ways; frames drawn $drawn_list instead of $drawn_full ($part_list only where they differ); $repeats presents of the version before, each its picture; $rows_said that said which rows changed, each right"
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
