#!/usr/bin/env bash
# The real program in a real X server, with the generated data: the logo, then stage 1 with
# the player's tank and later the opponent's tank standing on the ground under the heads-up
# display, the arrow keys turning the angle readout, and Escape ending it with exit code 0.
#
# The pictures the game should show come from corvale-sim, which runs the same game code on
# the test host: its frames are compared with screenshots of the real program.
#
# usage: battlefield.sh BUILD_DIR     (screenshots are saved in BUILD_DIR/screens)
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" battlefield "$@"
GAME=$BUILD/corvale
SIM=$BUILD/corvale-sim
DATA=$BUILD/data
SHOTS=$BUILD/screens

need_files "$GAME" "$SIM" "$DATA/logo.bmp" "$DATA/Stage01.bmp" "$DATA/Back.bmp"
need_tools Xvfb xdotool "$CONVERT" "$COMPARE" "$IDENTIFY" "$IMPORT"
mkdir -p "$SHOTS"

# ---- What the game shows, from the headless runner ------------------------------------------

# Value of a field in one JSON line of the runner.
field() { sed -n "s/.*\"$2\": \(\[[^]]*\]\|\"[^\"]*\"\|[-0-9.a-z]*\).*/\1/p" <<<"$1" | tr -d '"[]'; }

run_sim() { # KEYFILE [extra options]
    local keys=$1
    shift
    "$SIM" --data "$DATA" --player "keys:$keys" "$@" 2>/dev/null
}

printf '5000 escape\n' >"$WORK/keys1"
run_sim "$WORK/keys1" >"$WORK/sim1" || fail "corvale-sim failed"
BATTLE=$(grep -m1 '"mode": "GM_BATTLE"' "$WORK/sim1")
FIRST_TURN=$(grep -m1 '"state": "BS_PLAYER_TURN"' "$WORK/sim1")
[ -n "$BATTLE" ] && [ -n "$FIRST_TURN" ] || fail "the runner never reached the battle"
B=$(field "$BATTLE" step)
read -r PX PY <<<"$(field "$FIRST_TURN" player | tr ',' ' ')"
read -r EX EY <<<"$(field "$FIRST_TURN" enemy | tr ',' ' ')"
say "battle from step $B; tanks settled at ($PX, $PY) and ($EX, $EY)"

# A tap of space fires a shot; then the opponent takes its turn and searches for its own.
printf '%d space\n%d -\n%d escape\n' $((B + 10)) $((B + 11)) $((B + 8000)) >"$WORK/keys2"
run_sim "$WORK/keys2" >"$WORK/sim2" || fail "corvale-sim failed"
SEARCH=$(grep -m1 '"event": "search"' "$WORK/sim2")
[ -n "$SEARCH" ] || fail "the opponent never searched in the runner"
E=$(field "$SEARCH" step)
K=$(field "$SEARCH" trials)
[ "$K" -ge 4 ] || fail "the search was too short to photograph ($K trials)"
DURING_SEARCH=$((E - K / 2))
run_sim "$WORK/keys2" --dump-frame "$((B + 5)):$WORK/ref_player.bmp" \
    --dump-frame "$DURING_SEARCH:$WORK/ref_enemy.bmp" >/dev/null || fail "corvale-sim failed"
[ -s "$WORK/ref_player.bmp" ] && [ -s "$WORK/ref_enemy.bmp" ] || fail "no reference frames"

# Where the camera stands while it follows a tank: centred on it, inside the picture.
W=$("$IDENTIFY" -format '%w' "$DATA/Stage01.bmp")
H=$("$IDENTIFY" -format '%h' "$DATA/Stage01.bmp")
clamp() { # VALUE MAX
    local v=$1
    [ "$v" -lt 0 ] && v=0
    [ "$v" -gt "$2" ] && v=$2
    echo "$v"
}
PCX=$(clamp $((PX - 320)) $((W - 640)))
PCY=$(clamp $((PY - 240)) $((H - 480)))
ECX=$(clamp $((EX - 320)) $((W - 640)))
ECY=$(clamp $((EY - 240)) $((H - 480)))
PSX=$((PX - PCX))
PSY=$((PY - PCY))
ESX=$((EX - ECX))
ESY=$((EY - ECY))

# The scenery alone under each camera: the stage picture over the background, black see-through.
scenery() { # CAMX CAMY OUT
    "$CONVERT" "$DATA/Back.bmp" -crop 640x480+0+0 +repage \
        \( "$DATA/Stage01.bmp" -crop "640x480+$1+$2" +repage -fuzz 2% -transparent black \) \
        -composite "$3"
}
scenery "$PCX" "$PCY" "$WORK/scenery_player.png"
scenery "$ECX" "$ECY" "$WORK/scenery_enemy.png"

# ---- Image helpers ------------------------------------------------------------------------

# Pixels that differ (beyond rounding) between two pictures, optionally in a region WxH+X+Y.
differing() { # A B [REGION]
    local a=$1 b=$2
    if [ $# -ge 3 ]; then
        "$CONVERT" "$1" -crop "$3" +repage "$WORK/da.png"
        "$CONVERT" "$2" -crop "$3" +repage "$WORK/db.png"
        a=$WORK/da.png
        b=$WORK/db.png
    fi
    "$COMPARE" -metric AE -fuzz 5% "$a" "$b" null: 2>&1 | sed 's/[^0-9].*//'
}

# A picture with rectangles blacked out ("x0,y0 x1,y1" each).
masked() { # IN OUT RECT...
    local in=$1 out=$2
    shift 2
    local args=()
    for r in "$@"; do args+=(-draw "rectangle $r"); done
    "$CONVERT" "$in" -fill black "${args[@]}" "$out"
}

shot() { "$IMPORT" -display "$DISPLAY" -window root "$1" 2>/dev/null; }

# ---- The real program -----------------------------------------------------------------------

start_xvfb 640 480

export SDL_AUDIODRIVER=dummy
# The cursor where the test host keeps it, so the runner's frames show it in the same place.
xdotool mousemove 320 240
(cd "$DATA" && exec "$GAME") >"$WORK/game.log" 2>&1 &
GAME_PID=$!
RUN=game

WID=
for _ in $(seq 150); do
    WID=$(xdotool search --name '^Corvale$' 2>/dev/null | head -1)
    [ -n "$WID" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended at start-up: $(cat "$WORK/game.log")"
    sleep 0.2
done
[ -n "$WID" ] || fail "no game window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true

# Polls screenshots until TEST succeeds on one, for at most SECONDS.
wait_for_screen() { # SECONDS TEST
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"
        if shot "$WORK/now.png" && "$2" "$WORK/now.png"; then
            return 0
        fi
        sleep 0.3
    done
    return 1
}

# The logo: the whole picture on screen.
logo_shown() { [ "$(differing "$1" "$DATA/logo.bmp")" -lt 3000 ]; }
wait_for_screen 120 logo_shown || fail "the logo never showed"
cp "$WORK/now.png" "$SHOTS/logo.png"
say "logo shown"

# A tank standing on the ground: something drawn in its box, and right under its box the
# stage's ground, shown as the stage picture has it.
standing() { # SCREEN SCENERY X Y
    local drawn ground under
    drawn=$(differing "$1" "$2" "30x20+$(($3 - 15))+$(($4 - 10))")
    [ "$drawn" -gt 150 ] || fail "no tank drawn at ($3, $4) (only $drawn pixels differ)"
    under=$(differing "$1" "$2" "20x4+$(($3 - 10))+$(($4 + 12))")
    [ "$under" -lt 8 ] || fail "the ground under the tank at ($3, $4) is covered ($under pixels)"
    ground=$(differing "$2" "$WORK/scenery_sky.png" "20x4+$(($3 - 10))+$(($4 + 12))")
    [ "$ground" -gt 60 ] || fail "no ground under the tank at ($3, $4)"
}
"$CONVERT" "$DATA/Back.bmp" -crop 640x480+0+0 +repage "$WORK/scenery_sky.png"

# The player's first turn: the camera on the player's tank, the whole display as the runner
# drew it, apart from the counter, the tank and its marker.
PLAYER_MASKS=("0,0 200,18" "$((PSX - 22)),$((PSY - 44)) $((PSX + 22)),$((PSY + 11))")
masked "$WORK/ref_player.bmp" "$WORK/ref_player_m.png" "${PLAYER_MASKS[@]}"
player_turn() {
    masked "$1" "$WORK/now_m.png" "${PLAYER_MASKS[@]}"
    [ "$(differing "$WORK/now_m.png" "$WORK/ref_player_m.png")" -lt 400 ]
}
wait_for_screen 180 player_turn || fail "the stage never reached the player's turn"
sleep 1
shot "$WORK/stage.png" || fail "no screenshot"
cp "$WORK/stage.png" "$SHOTS/stage_player.png"
standing "$WORK/stage.png" "$WORK/scenery_player.png" "$PSX" "$PSY"
masked "$WORK/stage.png" "$WORK/stage_m.png" "${PLAYER_MASKS[@]}"
hud=$(differing "$WORK/stage_m.png" "$WORK/ref_player_m.png" "640x98+0+382")
[ "$hud" -lt 40 ] || fail "the heads-up display differs from the runner's in $hud pixels"
say "player's tank on the ground at ($PX, $PY), display as designed"

# The arrow keys turn the aim: the readout and the dial change.
xdotool keydown Down
sleep 0.5
xdotool keyup Down
sleep 0.3
shot "$WORK/aimed.png" || fail "no screenshot"
cp "$WORK/aimed.png" "$SHOTS/stage_aimed.png"
readout=$(differing "$WORK/stage.png" "$WORK/aimed.png" "44x22+56+446")
dial=$(differing "$WORK/stage.png" "$WORK/aimed.png" "80x80+32+390")
[ "$readout" -gt 10 ] || fail "the angle readout did not change"
[ "$dial" -gt 10 ] || fail "the angle dial did not change"
say "Down turned the readout ($readout pixels changed)"

# A short tap of space fires; the opponent's turn follows, and while it searches for its shot
# the camera stays on its tank.
xdotool keydown space
sleep 0.15
xdotool keyup space
ENEMY_MASKS=("0,0 640,20" "0,382 640,480" "$((ESX - 26)),$((ESY - 64)) $((ESX + 26)),$((ESY + 11))"
    "320,240 345,270")
masked "$WORK/ref_enemy.bmp" "$WORK/ref_enemy_m.png" "${ENEMY_MASKS[@]}"
enemy_turn() {
    masked "$1" "$WORK/now_m.png" "${ENEMY_MASKS[@]}"
    [ "$(differing "$WORK/now_m.png" "$WORK/ref_enemy_m.png")" -lt 400 ]
}
wait_for_screen 180 enemy_turn || fail "the camera never came to the opponent's tank"
cp "$WORK/now.png" "$SHOTS/stage_enemy.png"
standing "$WORK/now.png" "$WORK/scenery_enemy.png" "$ESX" "$ESY"
say "opponent's tank on the ground at ($EX, $EY)"

# Escape ends the program with exit code 0.
xdotool key Escape
for _ in $(seq 150); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$GAME_PID" 2>/dev/null && fail "Escape did not end the game"
wait "$GAME_PID"
rc=$?
GAME_PID=
[ "$rc" -eq 0 ] || fail "the game exited with $rc"
say "Escape ended the game with exit code 0; screenshots in $SHOTS"
