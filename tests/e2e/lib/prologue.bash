# The prologue of every end-to-end script (sourced first, not run):
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" NAME "$@"
#
# NAME is the script's name in its messages; its first argument is the build folder. Sets BUILD
# (absolute), HERE (tests/e2e), SOURCE (the repository), VERSION (the project's, from
# CMakeLists.txt), the ImageMagick tools by their own paths, and WORK, a scratch folder of the
# script's own under $TMPDIR (default /tmp). At exit, whatever the script ends with, the game
# and the message-box helper SDL forks for it are stopped, then anything the script's own
# at_exit function stops, the window manager and the X server, and WORK is removed.
#
# Defines say and fail (fail also prints the end of every $WORK/*.err), now_ms, the checks that
# fail before anything starts (need_tools, need_files, need_built), and what finds, watches and
# stops the game and its window (alive, stop_game, exit_within, game_window, wait_for_window,
# focus_game, message_box, shot_sum); lib/xvfb.bash gives start_xvfb and start_window_manager.
# The game is started by each script its own way: it sets GAME_PID (and RUN, the run's name in
# messages), or uses lib/start.bash.
#
# Scripts run beside one another and beside the unit tests: each X server picks a free display
# number (Xvfb -displayfd), and nothing is written outside WORK but what the script names.

E2E_NAME=${1:?usage: source lib/prologue.bash NAME BUILD_DIR}
BUILD=$(cd "${2:?usage: $E2E_NAME.sh BUILD_DIR}" && pwd) || exit 1
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
VERSION=$(sed -n 's/^project(Corvale VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
# ImageMagick's own; another convert may come first in PATH.
CONVERT=/usr/bin/convert
COMPARE=/usr/bin/compare
IDENTIFY=/usr/bin/identify
IMPORT=/usr/bin/import

WORK=""
GAME_PID=""
XVFB_PID=""
WM_PID=""
RUN=""

say() { echo "e2e $E2E_NAME: $*"; }
fail() {
    echo "e2e $E2E_NAME: FAIL: $*" >&2
    local f
    for f in "${WORK:-/nonexistent}"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
now_ms() { date +%s%3N; }

# need_tools TOOL...: each is a command on PATH or a path to one.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (run scripts/bootstrap)"
    done
}
# need_files FILE...: each is there (the build's programs and data, say).
need_files() {
    local f
    for f in "$@"; do
        [ -f "$f" ] || fail "missing $f (build first)"
    done
}
# need_built PROGRAM...: each is there and can be run.
need_built() {
    local f
    for f in "$@"; do
        [ -x "$f" ] || fail "$f not built"
    done
}

[ -n "$VERSION" ] || fail "no project version in $SOURCE/CMakeLists.txt"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvale-e2e-$E2E_NAME-XXXXXX") || fail "no scratch folder"

# ---- The game -------------------------------------------------------------------------------

alive() { [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; }

# Stops the game and the message-box helper SDL may have forked for it, for good (SDL would
# take a SIGTERM as a request to quit).
stop_game() {
    [ -n "$GAME_PID" ] || return 0
    local kids
    kids=$(pgrep -P "$GAME_PID" 2>/dev/null || true)
    # shellcheck disable=SC2086  # one process id a word
    kill -KILL "$GAME_PID" $kids 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=""
}

# exit_within MS: waits that long at most for the game to end; fails unless its exit code is 0.
exit_within() {
    local start rc
    start=$(now_ms)
    while alive; do
        [ $(($(now_ms) - start)) -le "$1" ] || fail "[$RUN] still running $1 ms later"
        sleep 0.02
    done
    wait "$GAME_PID"
    rc=$?
    GAME_PID=""
    [ "$rc" = 0 ] || fail "[$RUN] exit code $rc, not 0"
    say "[$RUN] ended with exit code 0 after $(($(now_ms) - start)) ms"
}

# ---- Its window -------------------------------------------------------------------------------

# The game's window (the last one of its class that is shown), or nothing.
game_window() { xdotool search --onlyvisible --classname '^corvale$' 2>/dev/null | tail -n 1; }

# Waits up to 30 s for the game's window; sets WIN.
wait_for_window() {
    local deadline=$(($(now_ms) + 30000)) w=""
    while [ -z "$w" ]; do
        alive || fail "[$RUN] the game ended before its window appeared"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no window in 30 s on $DISPLAY"
        sleep 0.1
        w=$(game_window)
    done
    WIN=$w
}

# Gives the game's window the keyboard, if it is there.
focus_game() {
    local win
    win=$(game_window)
    [ -n "$win" ] && xdotool windowfocus "$win" 2>/dev/null
}

# message_box [TITLE]: a top-level window with that title (any, by default) and no class, as
# SDL's message box is; or nothing.
message_box() {
    local title=${1:-[^\"]*}
    xwininfo -root -children 2>/dev/null | grep -E "^ *0x[0-9a-f]+ \"$title\": \(\)" |
        awk '{print $1}' | head -n 1
}

# A checksum of the whole screen.
shot_sum() { "$IMPORT" -window root -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

# ---- At exit ----------------------------------------------------------------------------------

e2e_cleanup() {
    stop_game
    declare -F at_exit >/dev/null && at_exit
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null && wait "$WM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    [ -n "$WORK" ] && rm -rf "$WORK"
    return 0
}
trap e2e_cleanup EXIT

# shellcheck source=xvfb.bash
source "$HERE/lib/xvfb.bash"
