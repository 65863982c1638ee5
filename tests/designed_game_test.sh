#!/usr/bin/env bash
# The designed game, byte for byte: the whole-game traces of corvale-sim with the default
# options and the 17 data files the game reads are those kept in tests/traces/. Anything added
# beside the designed game (options, new pictures in files of their own) must leave these as
# they are.
# Usage: tests/designed_game_test.sh BUILD_DIR
set -euo pipefail

build=$1
traces=$(cd "$(dirname "$0")/traces" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# trace NAME ARGS...: corvale-sim ARGS must print exactly traces/designed-NAME.jsonl.
trace() {
    local name=$1
    shift
    "$build/corvale-sim" "$@" >"$scratch/$name.jsonl"
    if ! cmp -s "$scratch/$name.jsonl" "$traces/designed-$name.jsonl"; then
        echo "FAIL: corvale-sim $* no longer prints traces/designed-$name.jsonl:"
        diff "$traces/designed-$name.jsonl" "$scratch/$name.jsonl" | head -5
        failures=$((failures + 1))
    fi
}

trace aim-6000-steps --max-steps 6000
trace self --player self

if ! (cd "$build/data" && sha256sum --check --quiet "$traces/designed-data.sha256"); then
    echo "FAIL: a data file of the designed game is not the same"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    exit 1
fi
echo "the designed game's traces and its $(wc -l <"$traces/designed-data.sha256") data files are unchanged"
