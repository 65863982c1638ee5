#!/usr/bin/env bash
# The real program finds its files wherever it is started: from an empty folder it plays with
# data/ beside it (the build tree), and the logo comes up with no file missing; --data with a
# relative folder plays there (a copy without "Back.bmp" shows that picture's message, so it is
# the copy that is read); a lone program with no data anywhere says on one line which folders
# it looked in, then goes on in its start folder, each missing file showing its own message.
#
# usage: data_folder.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" data_folder "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"
GAME=$BUILD/corvale

need_tools Xvfb xdotool xwininfo xdpyinfo "$IMPORT"
need_built "$GAME"
need_files "$BUILD/data/logo.bmp"

start_xvfb 640 480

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
