#!/usr/bin/env bash
# scripts/check-includes on small trees of one file each: what it must let through, and what it
# must stop, naming the file and the line.
set -euo pipefail

check=$(dirname "$0")/../scripts/check-includes
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
n=0

# expect FILE LINE_2 VERDICT: a tree holding src/FILE whose second line is LINE_2 (the first
# includes the file's own room, which is always allowed). VERDICT "pass", or the "file:line:"
# the check must name.
expect() {
    local file=$1 line=$2 verdict=$3
    n=$((n + 1))
    local tree=$scratch/$n
    mkdir -p "$tree/src/host" "$tree/src/$(dirname "$file")"
    : >"$tree/src/host/types.h"
    local room=${file%%/*}
    printf '#include "%s/own.h"\n%s\nint x;\n' "$room" "$line" >"$tree/src/$file"
    local out rc=0
    out=$("$check" "$tree/src" 2>&1) || rc=$?
    if [[ $verdict == pass ]]; then
        if ((rc != 0)); then
            echo "FAIL: $file with [$line] should pass, got rc $rc: $out"
            failures=$((failures + 1))
        fi
    elif ((rc != 1)) || ! grep -qF -- "$verdict" <<<"$out"; then
        echo "FAIL: $file with [$line] should be stopped at $verdict, got rc $rc: $out"
        failures=$((failures + 1))
    fi
}

# Downward and within a room: allowed.
expect app/battle_frame.cpp '#include "battle/stage.h"' pass
expect app/logo.cpp '#include "platform/display.h"' pass
expect battle/shell.cpp '#include "sprite/sprite_sets.h"' pass
expect battle/stage.cpp '#  include   "host/host.h"' pass
expect sprite/sprite.cpp '#include "platform/platform_state.h"' pass
expect platform/surface.cpp '#include <SDL.h>' pass
expect sprite/sprite_file.cpp '#include <SDL.h>' pass
expect host/sdl/input.cpp '#include "host/sdl/screen.h"' pass
expect app/main.cpp '#include "host/sdl/screen.h"' pass
expect platform/keyboard.h '#include "host/key_codes.h"' pass
expect host/replay/host_replay.h '#include "host/host.h"' pass
expect host/sdl/pace.cpp '#include "host/pace/frame_pacer.h"' pass
expect host/sdl/audio.cpp '#include <SDL_mixer.h>' pass
expect host/web/window.cpp '#include "host/web/canvas.h"' pass
expect battle/enemy.cpp '// #include "app/globals.h" in a comment is no include' pass

# Upward: stopped at the line.
expect platform/surface.cpp '#include "app/globals.h"' 'src/platform/surface.cpp:2:'
expect platform/keyboard.cpp '#include "sprite/sprite.h"' 'src/platform/keyboard.cpp:2:'
expect host/sdl/gamepad.cpp '#include "platform/keyboard.h"' 'src/host/sdl/gamepad.cpp:2:'
expect host/host.h '#include "platform/types.h"' 'src/host/host.h:2:'
expect host/pace/shown_frame.cpp '#include "battle/trace.h"' 'src/host/pace/shown_frame.cpp:2:'
expect sprite/sprite.cpp '#include "battle/stage.h"' 'src/sprite/sprite.cpp:2:'
expect battle/flight.cpp '#include "app/game.h"' 'src/battle/flight.cpp:2:'
expect battle/stage.h '#include "app/globals.h"' 'src/battle/stage.h:2:'
expect battle/player.cpp '  #  include "app/globals.h"' 'src/battle/player.cpp:2:'

# The server, a room beside the game: its own headers, the shared codec and host/text only;
# nobody else includes it.
expect server/relay.cpp '#include "server/options.h"' pass
expect server/relay.cpp '#include "host/net/websocket.h"' pass
expect server/relay.h '#include "host/net/relay_protocol.h"' pass
expect server/relay.cpp '#include "host/text/printable.h"' pass
expect server/relay.cpp '#include <sys/epoll.h>' pass
expect server/relay.cpp '#include "host/net/duel.h"' 'src/server/relay.cpp:2:'
expect server/relay.cpp '#include "host/host.h"' 'src/server/relay.cpp:2:'
expect server/relay.cpp '#include "battle/stage.h"' 'src/server/relay.cpp:2:'
expect server/relay.cpp '#include "host/sdl/screen.h"' 'src/server/relay.cpp:2:'
expect server/relay.cpp '#include <SDL.h>' 'src/server/relay.cpp:2:'
expect server/relay.cpp '#include <enet/enet.h>' 'src/server/relay.cpp:2:'
expect host/net/duel.cpp '#include "server/relay.h"' 'src/host/net/duel.cpp:2:'
expect app/main.cpp '#include "server/options.h"' 'src/app/main.cpp:2:'

# Includes that name no room, or a folder that is no room.
expect battle/shell.cpp '#include "flight.h"' 'src/battle/shell.cpp:2:'
expect app/logo.cpp '#include "tools/sim/players.h"' 'src/app/logo.cpp:2:'
expect misc/thing.cpp '#include "host/types.h"' 'src/misc/thing.cpp:1:'

# A host's headers outside that host and the entry point...
expect app/main_loop.cpp '#include "host/sdl/screen.h"' 'src/app/main_loop.cpp:2:'
expect platform/display.cpp '#include "host/sdl/screen.h"' 'src/platform/display.cpp:2:'
# ... nor in the parts every host shares, nor in another host.
expect host/replay/host_replay.cpp '#include "host/sdl/replay.h"' 'src/host/replay/host_replay.cpp:2:'
expect host/pace/poll_pace.cpp '#include "host/sdl/screen.h"' 'src/host/pace/poll_pace.cpp:2:'
expect host/types.h '#include "host/sdl/window.h"' 'src/host/types.h:2:'
expect host/web/window.cpp '#include "host/sdl/window.h"' 'src/host/web/window.cpp:2:'

# SDL above the platform room.
expect battle/stage.cpp '#include <SDL.h>' 'src/battle/stage.cpp:2:'
expect app/logo.cpp '#include <SDL_mixer.h>' 'src/app/logo.cpp:2:'
expect app/battle_frame.cpp '#include <fontconfig/fontconfig.h>' 'src/app/battle_frame.cpp:2:'

# A header CMakeLists.txt generates into generated/ names no room and may be included; a
# name CMakeLists.txt does not generate may not.
tree=$scratch/generated
mkdir -p "$tree/src/app"
printf 'configure_file(src/app/v.h.in ${CMAKE_BINARY_DIR}/generated/corvale_version.h @ONLY)\n' \
    >"$tree/CMakeLists.txt"
printf '#include "corvale_version.h"\n' >"$tree/src/app/command_line.cpp"
rc=0
out=$("$check" "$tree/src" 2>&1) || rc=$?
if ((rc != 0)); then
    echo "FAIL: a generated header was stopped (rc $rc): $out"
    failures=$((failures + 1))
fi
printf '#include "corvale_version.h"\n#include "other_version.h"\n' >"$tree/src/app/command_line.cpp"
rc=0
out=$("$check" "$tree/src" 2>&1) || rc=$?
if ((rc != 1)) || ! grep -qF src/app/command_line.cpp:2: <<<"$out" ||
    grep -qF src/app/command_line.cpp:1: <<<"$out"; then
    echo "FAIL: only the header that is not generated should be stopped (rc $rc): $out"
    failures=$((failures + 1))
fi

# Within host, files include one another in no circle, a header and its .cpp counting as one:
# a direct pair, a longer circle, and the same shape without the circle, which passes.
circle() {
    local name=$1 expect_rc=$2
    shift 2
    local tree=$scratch/circle-$name
    mkdir -p "$tree/src/host/sdl"
    local entry file line
    for entry in "$@"; do
        file=${entry%%:*}
        line=${entry#*:}
        printf '%s\n' "$line" >>"$tree/src/host/$file"
    done
    local out rc=0
    out=$("$check" "$tree/src" 2>&1) || rc=$?
    if ((rc != expect_rc)); then
        echo "FAIL: circle $name: expected rc $expect_rc, got $rc: $out"
        failures=$((failures + 1))
    fi
    circle_out=$out
}
circle pair 1 'sdl/a.cpp:#include "host/sdl/b.h"' 'sdl/b.h:// b' \
    'sdl/b.cpp:#include "host/sdl/a.h"' 'sdl/a.h:// a'
for where in 'src/host/sdl/a.cpp:1: includes "host/sdl/b.h"' 'src/host/sdl/b.cpp:1: includes "host/sdl/a.h"'; do
    if ! grep -qF "$where" <<<"$circle_out"; then
        echo "FAIL: a pair that includes each other, $where not named: $circle_out"
        failures=$((failures + 1))
    fi
done
circle three 1 'sdl/a.cpp:#include "host/sdl/b.h"' 'sdl/b.cpp:#include "host/sdl/c.h"' \
    'sdl/c.cpp:#include "host/sdl/a.h"' 'sdl/a.h:' 'sdl/b.h:' 'sdl/c.h:'
if ! grep -qF 'host/sdl/a -> host/sdl/b -> host/sdl/c -> host/sdl/a' <<<"$circle_out"; then
    echo "FAIL: a circle of three is not shown whole: $circle_out"
    failures=$((failures + 1))
fi
circle layers 0 'sdl/top.cpp:#include "host/sdl/mid.h"' 'sdl/top.cpp:#include "host/sdl/low.h"' \
    'sdl/mid.cpp:#include "host/sdl/low.h"' 'sdl/mid.h:#include "host/types.h"' \
    'sdl/low.cpp:#include "host/sdl/low.h"' 'sdl/low.h:#include "host/types.h"' 'types.h:'

# Every fault is named, not only the first.
tree=$scratch/many
mkdir -p "$tree/src/battle" "$tree/src/sprite"
printf '#include "app/globals.h"\n' >"$tree/src/battle/a.cpp"
printf '#include "battle/stage.h"\n#include "app/game.h"\n' >"$tree/src/sprite/b.cpp"
rc=0
out=$("$check" "$tree/src" 2>&1) || rc=$?
for where in src/battle/a.cpp:1: src/sprite/b.cpp:1: src/sprite/b.cpp:2:; do
    if ((rc != 1)) || ! grep -qF "$where" <<<"$out"; then
        echo "FAIL: three faults in two files, $where not named (rc $rc): $out"
        failures=$((failures + 1))
    fi
done

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all $n cases, the generated header, the circles in host and the many-faults tree as expected"
