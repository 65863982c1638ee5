#!/usr/bin/env bash
# The pointer in the real program's window (corvale --window in Xvfb, 1024 x 768: the window
# 640 x 480 in the middle): the view scrolls only while the pointer is over the picture. With
# the pointer right of the window from the start, the player's turn stays still long after the
# scroll offset would have carried the view away (the tank starts 200 pixels left of the
# middle: 3.4 s at the right edge); put at the picture's right edge, the view scrolls; moved
# out through that edge, it stops. Only the ground below the tanks is looked at (the turn
# marker blinks, the counter ticks).
#
# usage: pointer.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" pointer "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"
GAME=$BUILD/corvale
DATA=$BUILD/data

need_files "$GAME" "$DATA/Stage01.bmp"
need_tools Xvfb xdotool xwininfo import

start_xvfb 1024 768
xdotool mousemove 1010 384

# The ground of the playfield (the picture's rows 140 to 381) as the screen shows it now.
ground() {
    "$IMPORT" -window root -crop "640x242+$WX+$((WY + 140))" -depth 8 rgb:- 2>/dev/null |
        md5sum | cut -d' ' -f1
}
# still SECONDS: the ground is the same now and SECONDS later.
still() {
    local a
    a=$(ground)
    sleep "$1"
    [ "$a" = "$(ground)" ]
}

start_game game "$DATA" "$GAME" --window --no-logo --quick-camera --trace "$WORK/trace.jsonl"
wait_for_window
deadline=$(($(now_ms) + 60000))
until grep -q '"mode": "GM_BATTLE"' "$WORK/trace.jsonl" 2>/dev/null; do
    alive || fail "the game ended before the player's turn"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no player's turn in 60 s"
    sleep 0.1
done
read -r WX WY WW WH < <(xwininfo -id "$WIN" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
         /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}')
[ "$WW" = 640 ] && [ "$WH" = 480 ] || fail "the window is ${WW}x${WH} at $WX,$WY, not 640x480"
say "the player's turn, the window at $WX,$WY, the pointer right of it since the start"

# Never over the picture: nothing moves, past the moment the offset would have moved the view.
sleep 4
still 1 || fail "the view moved with the pointer off the window (it never came over it)"
say "the pointer never over the picture: the view stayed"

# At the picture's right edge: the view scrolls once the offset has gone past the tank's place.
xdotool mousemove $((WX + 320)) $((WY + 240))
sleep 0.1
xdotool mousemove $((WX + 636)) $((WY + 240))
deadline=$(($(now_ms) + 10000))
while still 0.2; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the pointer at the picture's right edge did not scroll the view in 10 s"
done
say "the pointer at the picture's right edge scrolled the view"

# Out through that edge: the view stops.
xdotool mousemove $((WX + WW + 40)) $((WY + 240))
sleep 0.3
still 1 || fail "the view kept moving after the pointer left the window through its edge"
say "out through the edge, the view stopped"

focus_game
xdotool key Escape
exit_within 3000
echo "1 passed, 0 failed"
