#!/usr/bin/env bash
# The real program finds its files wherever it is started: from an empty folder it plays with
# data/ beside it (the build tree), and the logo comes up with no file missing; --data with a
# relative folder plays there (a copy without "Back.bmp" shows that picture's message, so it is
# the copy that is read); a lone program with no data anywhere says on one line which folders
# it looked in, then goes on in its start folder, each missing file showing its own message.
#
# usage: data_folder.sh BUILD_DIR
set -u

BUILD=$(cd "${1:?usage: data_folder.sh BUILD_DIR}" && pwd)
GAME=$BUILD/corvale
IMPORT=/usr/bin/import
MESSAGE_LINE='^(Corvale|FAILED|Error|다이렉트 사운드): '

say() { echo "e2e data_folder: $*"; }
fail() {
    echo "e2e data_folder: FAIL: $*" >&2
    for f in "$WORK"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
now_ms() { date +%s%3N; }

for tool in Xvfb xdotool xwininfo xdpyinfo "$IMPORT"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "e2e data_folder: FAIL: $tool is missing (run scripts/bootstrap)" >&2; exit 1; }
done
[ -x "$GAME" ] || { echo "e2e data_folder: FAIL: $GAME not built" >&2; exit 1; }
[ -f "$BUILD/data/logo.bmp" ] || { echo "e2e data_folder: FAIL: $BUILD/data has no game data" >&2; exit 1; }

WORK=$(mktemp -d)
XVFB_PID=""
GAME_PID=""
stop_game() {
    [ -n "$GAME_PID" ] || return 0
    # The game and the message-box helper SDL may have forked for it.
    local kids
    kids=$(pgrep -P "$GAME_PID" 2>/dev/null || true)
    kill -KILL "$GAME_PID" $kids 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=""
}
cleanup() {
    stop_game
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# shellcheck source=lib/xvfb.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"
start_xvfb 640 480

# start_game NAME DIR PROGRAM [ARGS...]: the program started in DIR.
start_game() {
    RUN=$1
    local dir=$2
    shift 2
    (cd "$dir" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@") \
        >"$WORK/$RUN.out" 2>"$WORK/$RUN.err" &
    GAME_PID=$!
}
alive() { kill -0 "$GAME_PID" 2>/dev/null; }
message_box() { xwininfo -root -children 2>/dev/null | awk '/"[^"]*": \(\)/ {print $1}' | head -n 1; }
screen_max() { "$IMPORT" -window root -depth 8 gray:- 2>/dev/null | od -An -tu1 -v | tr -s ' ' '\n' | sort -n | tail -n 1; }

# Waits until the logo is on the screen: start-up loaded every file before it without a message.
wait_for_logo() {
    local deadline=$(($(now_ms) + 60000))
    while :; do
        alive || fail "[$RUN] the game ended before its logo"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no logo in 60 s"
        grep -qE "$MESSAGE_LINE" "$WORK/$RUN.err" && fail "[$RUN] a file was missing"
        [ -n "$(message_box)" ] && fail "[$RUN] a message box came up"
        if [ "$(screen_max)" -gt 0 ] 2>/dev/null; then
            return 0
        fi
        sleep 0.2
    done
}

# Waits until stderr holds a line matching $1.
wait_for_line() {
    local deadline=$(($(now_ms) + 30000))
    until grep -qE "$1" "$WORK/$RUN.err"; do
        alive || fail "[$RUN] the game ended before printing '$1'"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no line '$1' in 30 s"
        sleep 0.1
    done
}

# ---- 1. Started in an empty folder: data/ beside the program -------------------------------
mkdir -p "$WORK/empty"
start_game elsewhere "$WORK/empty" "$GAME"
wait_for_logo
[ ! -s "$WORK/elsewhere.err" ] || fail "[elsewhere] stderr is not empty"
stop_game
say "[elsewhere] started in an empty folder, the logo came up with every file found"

# ---- 2. --data with a relative folder: that copy is read --------------------------------------
mkdir -p "$WORK/home/games"
cp -r "$BUILD/data" "$WORK/home/games/copy"
rm "$WORK/home/games/copy/Back.bmp"
start_game option "$WORK/home" "$GAME" --data games/copy
wait_for_line '^Corvale: 그림 읽기 실패$'
[ "$(grep -cE "$MESSAGE_LINE" "$WORK/option.err")" = 1 ] || fail "[option] other files were missing too"
stop_game
say "[option] --data games/copy played the copy (its missing Back.bmp reported)"

# ---- 3. No data anywhere: one line naming the folders, then the game goes on ----------------
mkdir -p "$WORK/lone/bin"
cp "$GAME" "$WORK/lone/bin/corvale"
start_game lone "$WORK/empty" "$WORK/lone/bin/corvale"
expected="corvale: the game's files are in none of $WORK/empty, $WORK/lone/share/games/corvale, $WORK/lone/bin/data; playing in $WORK/empty"
wait_for_line "$MESSAGE_LINE"
[ "$(head -n 1 "$WORK/lone.err")" = "$expected" ] || fail "[lone] first line is not '$expected'"
stop_game
say "[lone] $(head -n 1 "$WORK/lone.err" | cut -c1-60)... then the first missing file's message"

say "all checks passed"
exit 0
