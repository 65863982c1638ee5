#!/usr/bin/env bash
# The duel through a server with the real window program, under an X server of our own:
# corvale --duel --invite makes a room on corvale-server (on 127.0.0.1), prints "corvale: invite
# code XXXX-XXXX" on stderr and shows the code in a window of its own, large and light on
# dark; corvale-sim joins with that code and the game's window opens; the two traces are one
# game; Escape in the window ends both (status 0 there, 3 on the other side).
#
# usage: invite.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" invite "$@"
GAME=$BUILD/corvale
SIM=$BUILD/corvale-sim
SERVER=$BUILD/corvale-server
DATA=$BUILD/data

need_files "$GAME" "$SIM" "$SERVER" "$DATA/Duel.Spr"
need_tools Xvfb xdotool xdpyinfo

PIDS=()
at_exit() {
    local p
    for p in "${PIDS[@]}"; do
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
}
running() { kill -0 "$1" 2>/dev/null; }

start_xvfb 800 600

# ---- The server, on a port the system chose ------------------------------------------------
"$SERVER" --listen 127.0.0.1 --port 0 >"$WORK/server.out" 2>"$WORK/server.err" &
PIDS+=($!)
deadline=$(($(now_ms) + 10000))
until PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/server.err" | head -1) && [ -n "$PORT" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "corvale-server did not say where it listens"
    sleep 0.1
done
say "corvale-server on 127.0.0.1:$PORT"

# ---- The window program makes the room -----------------------------------------------------
mkdir -p "$WORK/config"
(cd "$DATA" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$GAME" --duel --invite --server "127.0.0.1:$PORT" --window --quick-camera \
    --trace "$WORK/host.jsonl" --record "$WORK/host.replay") >"$WORK/host.out" 2>"$WORK/host.err" &
HOST_PID=$!
PIDS+=("$HOST_PID")
deadline=$(($(now_ms) + 20000))
until CODE=$(sed -n 's/^corvale: invite code \([0-9A-Z]\{4\}-[0-9A-Z]\{4\}\)$/\1/p' "$WORK/host.err") && [ -n "$CODE" ]; do
    running "$HOST_PID" || fail "the program ended before it had a code: $(cat "$WORK/host.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no 'corvale: invite code XXXX-XXXX' line within 20 s"
    sleep 0.1
done
say "the program printed: corvale: invite code $CODE"
deadline=$(($(now_ms) + 10000))
until WIN=$(xdotool search --onlyvisible --name '^Corvale: invite code$' 2>/dev/null | head -1) && [ -n "$WIN" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window shows the invite code"
    sleep 0.1
done
sleep 0.7
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# The code's line: white letters across the middle of a dark window.
"$IMPORT" -window "$WIN" "$WORK/invite.png" 2>/dev/null
read -r BRIGHT LIT < <("$IMPORT" -window "$WIN" -crop "${WIDTH}x100+0+100" -depth 8 gray:- 2>/dev/null |
    od -An -tu1 -v | tr -s ' ' '\n' | awk 'NF { if ($1 > m) m = $1; if ($1 >= 200) n++ } END { print m + 0, n + 0 }')
[ "${BRIGHT:-0}" -ge 230 ] && [ "${LIT:-0}" -ge 2000 ] ||
    fail "the invite window shows no large code (brightest $BRIGHT, $LIT light pixels; see invite.png)"
say "the invite window (${WIDTH}x${HEIGHT}) shows the code: $LIT light pixels across its middle"

# ---- The program joins by the code ---------------------------------------------------------
"$SIM" --data "$DATA" --duel --join "$CODE" --server "127.0.0.1:$PORT" --quick-camera --player aim \
    >"$WORK/join.jsonl" 2>"$WORK/join.err" &
JOIN_PID=$!
PIDS+=("$JOIN_PID")
deadline=$(($(now_ms) + 60000))
until grep -q '"mode": "GM_BATTLE"' "$WORK/host.jsonl" 2>/dev/null; do
    running "$HOST_PID" || fail "the window program ended: $(cat "$WORK/host.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "the duel never reached the battle"
    sleep 0.1
done
xdotool search --onlyvisible --name '^Corvale: invite code$' >/dev/null 2>&1 &&
    fail "the invite window stayed open once the other person joined"
say "paired: the invite window closed, the game's window plays"

# ---- Escape in the window ends both ----------------------------------------------------------
[ -n "$(game_window)" ] || fail "no game window"
deadline=$(($(now_ms) + 60000))
while running "$HOST_PID"; do
    GAMEWIN=$(game_window)
    [ -n "$GAMEWIN" ] && xdotool windowfocus "$GAMEWIN" 2>/dev/null
    xdotool key Escape 2>/dev/null
    [ "$(now_ms)" -lt "$deadline" ] || fail "Escape did not end the window program"
    sleep 0.3
done
wait "$HOST_PID"
HS=$?
deadline=$(($(now_ms) + 30000))
while running "$JOIN_PID"; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "corvale-sim did not end after the window left"
    sleep 0.1
done
wait "$JOIN_PID"
JS=$?
[ "$HS" = 0 ] || fail "the window program ended with $HS: $(cat "$WORK/host.err")"
[ "$JS" = 3 ] || fail "corvale-sim ended with $JS: $(cat "$WORK/join.err")"
grep -q "the other person left" "$WORK/join.err" || fail "corvale-sim said: $(cat "$WORK/join.err")"
# One game up to where each ended.
n=$(($(wc -l <"$WORK/host.jsonl") < $(wc -l <"$WORK/join.jsonl") ? $(wc -l <"$WORK/host.jsonl") : $(wc -l <"$WORK/join.jsonl")))
n=$((n - 1))
[ "$n" -ge 3 ] || fail "too short a duel to compare ($n lines)"
cmp -s <(head -n "$n" "$WORK/host.jsonl") <(head -n "$n" "$WORK/join.jsonl") ||
    fail "the window's trace and the program's differ within their first $n lines"
# The window's record plays back to its own trace.
"$SIM" --data "$DATA" --replay "$WORK/host.replay" >"$WORK/replayed.jsonl" 2>"$WORK/replayed.err"
cmp -s <(head -n -1 "$WORK/replayed.jsonl") <(head -n -1 "$WORK/host.jsonl") ||
    fail "the window's record does not play back to its trace"
say "Escape ended both (status 0 there, 3 here); $n lines of one game; the record plays back"
