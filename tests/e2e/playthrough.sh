#!/usr/bin/env bash
# A real play-through: the real program in Xvfb with the generated data and SDL's disk audio
# driver, played as a person would with xdotool. It waits through the logo and the stage
# intro, aims with the arrow keys, holds and releases the space bar, waits for the explosion
# and the opponent's shot, then presses Escape. From the screen it checks that the logo, the
# stage with both tanks and the heads-up display, a shell in flight and an explosion were
# shown; from the audio file that the jingle and the firing sound reached the device; and that
# the program ends with exit code 0.
#
# A small X client (built here) watches every frame: a battle frame shows the shell's heading
# in red at (0, 20) exactly while a shell flies, so each flight, and the frames right after it
# (the explosion lasts ten frames, too short to catch by polling), are kept as pictures.
#
# usage: playthrough.sh BUILD_DIR      (screenshots go to BUILD_DIR/screens/playthrough_*.png)
# PLAYTHROUGH_GAME, PLAYTHROUGH_START_DIR and PLAYTHROUGH_SHOTS play another copy of the program
# (an unpacked package, say), started in another folder, with its screenshots kept elsewhere.
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" playthrough "$@"
GAME=${PLAYTHROUGH_GAME:-$BUILD/corvale}
SIM=$BUILD/corvale-sim
DATA=$BUILD/data
START_DIR=${PLAYTHROUGH_START_DIR:-$DATA}
SHOTS=${PLAYTHROUGH_SHOTS:-$BUILD/screens}
RATE=44100  # the mixer's format: 16-bit signed stereo at 44.1 kHz
LIMIT_S=280

need_files "$GAME" "$SIM" "$DATA/logo.bmp" "$DATA/Stage01.bmp" "$DATA/Back.bmp" "$DATA/5.wav" "$DATA/1.wav"
need_tools Xvfb xdotool xdpyinfo cc sox soxi "$CONVERT" "$COMPARE" "$IMPORT"
mkdir -p "$SHOTS"

WATCH_PID=
at_exit() {
    [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null && wait "$WATCH_PID" 2>/dev/null
}

# ---- What the scene should look like, from the data and the headless runner ------------------

# Pixels of a picture near a colour, in a region WxH+X+Y.
count_colour() { # FILE REGION COLOUR FUZZ
    "$CONVERT" "$1" -alpha off -crop "$2" +repage -fuzz "$4" -fill white -opaque "$3" \
        -fill black +opaque white -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}
# The tanks' hull colours; the shell's and the blast's fire colours.
HULL=("#5A7994" "#94B2CD")
FIRE=("#FFBE3C" "#FFE86E" "#FFA02E" "#DE5220" "#C4461E")
# The checks below find the tanks and the fire by colour, so the scenery of stage 1 must have
# none of those colours; if the data ever changes that, this says so rather than passing.
for c in "${HULL[@]}" "${FIRE[@]}"; do
    for f in "$DATA/Stage01.bmp" "$DATA/Back.bmp"; do
        n=$(count_colour "$f" 100%x100%+0+0 "$c" 3%)
        [ "$n" = 0 ] || fail "$(basename "$f") has $n pixels of the colour $c the checks look for"
    done
done

# The battle's first player turn in the runner: where the tanks settle, and the display as the
# game draws it.
printf '2300 escape\n' >"$WORK/keys"
"$SIM" --data "$DATA" --player "keys:$WORK/keys" --dump-frame "2290:$WORK/ref_turn.bmp" \
    >"$WORK/sim.jsonl" 2>/dev/null || fail "corvale-sim failed"
grep -q '"mode": "GM_BATTLE"' "$WORK/sim.jsonl" || fail "the runner never reached the battle"
turn=$(grep -m1 '"state": "BS_PLAYER_TURN"' "$WORK/sim.jsonl")
read -r PX PY EX EY <<<"$(sed -n 's/.*"player": \[\([0-9]*\), \([0-9]*\)\], "enemy": \[\([0-9]*\), \([0-9]*\)\].*/\1 \2 \3 \4/p' <<<"$turn")"
[ -n "${EY:-}" ] || fail "no tank positions in the runner's output: $turn"
# The camera on the player's tank, kept inside the picture (stage 1 is 2000 x 720).
PCX=$((PX - 320 < 0 ? 0 : PX - 320))
PCY=$((PY - 240 < 0 ? 0 : PY - 240))
PSX=$((PX - PCX))
PSY=$((PY - PCY))
say "tanks settle at ($PX, $PY) and ($EX, $EY); the player's on screen at ($PSX, $PSY)"

# ---- The frame watcher -------------------------------------------------------------------------
cat >"$WORK/watch.c" <<'EOF'
/* Grabs the root window as fast as frames come and keeps, for each shell flight (the red
   heading at (0, 20)), the frame before it, the frame in flight with the most fire in it (on a
   busy machine frames are missed, and a frame picked by its number may show the shell above the
   top of the view) and the frame after it with the most fire in it; logs each flight.
   usage: watch OUTDIR SECONDS */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
static int near(unsigned r, unsigned g, unsigned b, const int *c, int d) {
    int dr = (int)r - c[0], dg = (int)g - c[1], db = (int)b - c[2];
    return dr * dr + dg * dg + db * db <= d * d;
}
static const int kFire[5][3] = {{255, 190, 60}, {255, 232, 110}, {255, 160, 46}, {222, 82, 32},
                                {196, 70, 30}};
static void save(const char *dir, const char *name, int k, const unsigned char *rgb, int w,
                 int h) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s_%d.ppm", dir, name, k);
    FILE *f = fopen(path, "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    fwrite(rgb, 1, (size_t)w * h * 3, f);
    fclose(f);
}
int main(int argc, char **argv) {
    if (argc != 3) return 2;
    const char *dir = argv[1];
    const long long end = now_ms() + atoll(argv[2]) * 1000;
    Display *d = XOpenDisplay(NULL);
    if (!d) return 2;
    Window root = DefaultRootWindow(d);
    XWindowAttributes wa;
    XGetWindowAttributes(d, root, &wa);
    const int w = wa.width, h = wa.height, stage_bottom = h < 382 ? h : 382;
    unsigned char *cur = malloc((size_t)w * h * 3), *prev = malloc((size_t)w * h * 3),
                  *best = malloc((size_t)w * h * 3), *shell = malloc((size_t)w * h * 3);
    char logpath[4096], stoppath[4096];
    snprintf(logpath, sizeof logpath, "%s/flights.log", dir);
    snprintf(stoppath, sizeof stoppath, "%s/stop", dir);
    FILE *log = fopen(logpath, "w");
    int flights = 0, flying = 0, frames_in_flight = 0, after = -1, fire_last = 0, fire_best = -1,
        fire_shell = -1;
    long long start_ms = 0, end_ms = 0, last_sum = -1;
    struct stat st;
    while (now_ms() < end && stat(stoppath, &st) != 0) {
        XImage *img = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!img) { usleep(5000); continue; }
        const long long t = now_ms();
        long long sum = 0;
        int red = 0, fire = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                unsigned char *q = cur + ((size_t)y * w + x) * 3;
                q[0] = r; q[1] = g; q[2] = b;
                sum = sum * 31 + p;
                if (x < 48 && y >= 20 && y < 40 && r >= 220 && g <= 40 && b <= 40) ++red;
                if (y >= 20 && y < stage_bottom)
                    for (int i = 0; i < 5; ++i)
                        if (near(r, g, b, kFire[i], 16)) { ++fire; break; }
            }
        }
        XDestroyImage(img);
        if (sum == last_sum) { usleep(2000); continue; } /* the same frame again */
        last_sum = sum;
        if (red > 0 && !flying) {
            flying = 1;
            frames_in_flight = 0;
            fire_shell = -1;
            start_ms = t;
            ++flights;
            save(dir, "before", flights, prev, w, h);
        }
        if (flying && red > 0) {
            ++frames_in_flight;
            if (fire > fire_shell) { fire_shell = fire; memcpy(shell, cur, (size_t)w * h * 3); }
            fire_last = fire;
            end_ms = t;
        }
        if (flying && red == 0) {
            flying = 0;
            save(dir, "shell", flights, shell, w, h);
            after = 0;
            fire_best = -1;
        }
        if (after >= 0) {
            if (fire > fire_best) { fire_best = fire; memcpy(best, cur, (size_t)w * h * 3); }
            if (++after == 12) {
                save(dir, "blast", flights, best, w, h);
                fprintf(log, "%d %lld %lld %d %d %d\n", flights, start_ms, end_ms,
                        frames_in_flight, fire_last, fire_best);
                fflush(log);
                after = -1;
            }
        }
        unsigned char *swap = prev; prev = cur; cur = swap;
    }
    fclose(log);
    XCloseDisplay(d);
    return 0;
}
EOF
cc -O2 -o "$WORK/watch" "$WORK/watch.c" -lX11 2>"$WORK/cc.err" || fail "cannot build the frame watcher: $(cat "$WORK/cc.err")"

# ---- The X server and the real program -------------------------------------------------------
start_xvfb 640 480

# The cursor where the runner keeps it, so its frames show it in the same place.
xdotool mousemove 320 240
"$WORK/watch" "$WORK" "$LIMIT_S" &
WATCH_PID=$!
T0=$(now_ms)
(cd "$START_DIR" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$WORK/audio.raw" "$GAME") >"$WORK/game.out" 2>"$WORK/game.err" &
GAME_PID=$!
RUN=game

shot() { "$IMPORT" -window root "$1" 2>/dev/null; }
# Pixels that differ (beyond rounding) between two pictures, in a region WxH+X+Y.
differing() { # A B REGION
    "$CONVERT" "$1" -crop "$3" +repage "$WORK/da.png"
    "$CONVERT" "$2" -crop "$3" +repage "$WORK/db.png"
    "$COMPARE" -metric AE -fuzz 5% "$WORK/da.png" "$WORK/db.png" null: 2>&1 | sed 's/[^0-9].*//'
}
# The pixels of tank colours in a window WxH+X+Y of the stage: "W H X Y COUNT" of their box,
# the box's corner relative to the window.
tank_box() { # FILE WINDOW
    "$CONVERT" "$1" -alpha off -crop "$2" +repage -fuzz 3% \
        -fill white -opaque "${HULL[0]}" -opaque "${HULL[1]}" -fill black +opaque white \
        -trim -format '%w %h %X %Y %[fx:round(mean*w*h)]' info: 2>/dev/null | tr -d '+'
}
# A tank with its hot spot near (X, Y) on the screen: enough of its colours in a window
# around the point, and no bigger than a tank.
tank_near() { # FILE X Y SLACK
    local x0=$(($2 - 30 - $4)) y0=$(($3 - 25 - $4)) bw bh bx by n
    [ "$x0" -lt 0 ] && x0=0
    [ "$y0" -lt 20 ] && y0=20
    read -r bw bh bx by n <<<"$(tank_box "$1" "$((60 + 2 * $4))x$((50 + 2 * $4))+$x0+$y0")"
    [ -n "${n:-}" ] && [ "$n" -ge 40 ] && [ "$bw" -le 60 ] && [ "$bh" -le 60 ]
}

# ---- The logo -----------------------------------------------------------------------------------
deadline=$(($(now_ms) + 120000))
while :; do
    alive || fail "the game ended during start-up"
    [ "$(now_ms)" -lt "$deadline" ] || fail "the logo never showed"
    if shot "$WORK/now.png" && [ "$(differing "$WORK/now.png" "$DATA/logo.bmp" 640x480+0+0)" -lt 3000 ]; then
        break
    fi
    sleep 0.2
done
T_LOGO=$(now_ms)
cp "$WORK/now.png" "$SHOTS/playthrough_logo.png"
say "logo shown $((T_LOGO - T0)) ms after the start"

# ---- The stage: the intro pans to the opponent and back; then the player's turn ------------
# The camera has come back when the stage on screen is the one the runner shows at the
# player's first turn, the player's tank standing in it.
"$CONVERT" "$WORK/ref_turn.bmp" "$WORK/ref_turn.png"
deadline=$(($(now_ms) + 150000))
while :; do
    alive || fail "the game ended before the player's turn"
    [ "$(now_ms)" -lt "$deadline" ] || fail "the camera never came to rest on the player's tank"
    sleep 0.5
    shot "$WORK/now.png" || continue
    tank_near "$WORK/now.png" "$PSX" "$PSY" 20 || continue
    [ "$(differing "$WORK/now.png" "$WORK/ref_turn.png" 640x362+0+20)" -lt 400 ] && break
done
sleep 0.5
shot "$WORK/turn.png" || fail "no screenshot"
say "player's turn: the camera rests on the player's tank, the stage as the game draws it"

# The heads-up display as the game draws it: the runner's at the same moment, apart from the
# dial, the angle readout and the power gauge, which the player is about to change.
hud_mask() { # IN OUT
    "$CONVERT" "$1" -fill black -draw "rectangle 28,386 116,474" -draw "rectangle 52,444 104,470" \
        -draw "rectangle 240,436 552,449" "$2"
}
hud_mask "$WORK/turn.png" "$WORK/turn_m.png"
hud_mask "$WORK/ref_turn.png" "$WORK/ref_m.png"
hud=$(differing "$WORK/turn_m.png" "$WORK/ref_m.png" 640x98+0+382)
[ "$hud" -lt 60 ] || fail "the heads-up display differs from the game's own drawing in $hud pixels"

# ---- Aim with the arrow keys, hold the space bar, release it ------------------------------------
focus_game
xdotool keydown Up
sleep 0.6
xdotool keyup Up
sleep 0.3
shot "$WORK/aimed.png"
[ "$(differing "$WORK/turn.png" "$WORK/aimed.png" 44x22+56+446)" -gt 10 ] ||
    fail "the Up arrow did not turn the angle readout"
say "aimed with the Up arrow"
xdotool keydown space
sleep 0.7
shot "$WORK/charging.png"
xdotool keyup space
T_FIRE=$(now_ms)
[ "$(differing "$WORK/aimed.png" "$WORK/charging.png" 300x12+242+437)" -gt 20 ] ||
    fail "holding space showed no power on the gauge"
say "space held for 0.7 s and released"

# ---- The player's shell, its explosion; the opponent's turn, shell and explosion ---------------
wait_flight() { # N SECONDS
    local deadline=$(($(now_ms) + $2 * 1000))
    while ! grep -q "^$1 " "$WORK/flights.log" 2>/dev/null; do
        alive || fail "the game ended before flight $1 was over"
        [ "$(now_ms)" -lt "$deadline" ] || fail "flight $1 was not seen within $2 s"
        sleep 0.25
    done
}
wait_flight 1 30
wait_flight 2 150
xdotool key Escape
deadline=$(($(now_ms) + 5000))
while alive; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "Escape did not end the game within 5 s"
    sleep 0.05
done
wait "$GAME_PID"
rc=$?
T_END=$(now_ms)
GAME_PID=
[ "$rc" = 0 ] || fail "the game's exit code was $rc, not 0"
say "Escape ended the game with exit code 0"
touch "$WORK/stop"
wait "$WATCH_PID"
WATCH_PID=

for k in 1 2; do
    for name in before shell blast; do
        [ -s "$WORK/${name}_$k.ppm" ] || fail "no $name picture of flight $k"
        "$CONVERT" "$WORK/${name}_$k.ppm" "$WORK/${name}_$k.png"
    done
    read -r _ start_ms end_ms frames fire_last fire_best <<<"$(grep "^$k " "$WORK/flights.log")"
    # A flight of a few frames at least, and a shell of the fire colours in it.
    [ "$frames" -ge 8 ] || fail "flight $k lasted only $frames frames"
    shell_fire=0
    before_fire=0
    for c in "${FIRE[@]}"; do
        shell_fire=$((shell_fire + $(count_colour "$WORK/shell_$k.png" 640x362+0+20 "$c" 3%)))
        before_fire=$((before_fire + $(count_colour "$WORK/before_$k.png" 640x362+0+20 "$c" 3%)))
    done
    [ "$shell_fire" -ge 3 ] && [ "$shell_fire" -gt "$before_fire" ] ||
        fail "flight $k: no shell in the air ($shell_fire fire pixels, $before_fire before it)"
    # The explosion: far more fire than the shell had in its last flight frame.
    [ "$fire_best" -ge $((fire_last + 60)) ] ||
        fail "flight $k: no explosion after it (fire pixels $fire_last in flight, $fire_best after)"
    say "flight $k: $frames frames in the air, then an explosion ($fire_last -> $fire_best fire pixels)"
done
FLIGHT1_MS=$(awk '$1 == 1 {print $2}' "$WORK/flights.log")

# Both tanks: the player's in the frame before its shot, the opponent's in the frame before
# its own, with the camera centred on it.
tank_near "$WORK/before_1.png" "$PSX" "$PSY" 25 || fail "no player's tank at ($PSX, $PSY) before its shot"
# The opponent's height on screen depends on where its walk took it: its column is searched.
found=
for y in $(seq 40 40 360); do
    tank_near "$WORK/before_2.png" 320 "$y" 20 && found=$y && break
done
[ -n "$found" ] || fail "no opponent's tank in the middle of the screen before its shot"
say "both tanks shown on the stage under the heads-up display"

cp "$WORK/flights.log" "$SHOTS/playthrough_flights.log"
cp "$WORK/turn.png" "$SHOTS/playthrough_turn.png"
cp "$WORK/charging.png" "$SHOTS/playthrough_charging.png"
for k in 1 2; do
    who=$([ $k = 1 ] && echo player || echo opponent)
    cp "$WORK/before_$k.png" "$SHOTS/playthrough_${who}_aims.png"
    cp "$WORK/shell_$k.png" "$SHOTS/playthrough_${who}_shell.png"
    cp "$WORK/blast_$k.png" "$SHOTS/playthrough_${who}_blast.png"
done

# ---- The sound that reached the device -------------------------------------------------------
[ -s "$WORK/audio.raw" ] || fail "the disk audio driver wrote nothing"
raw=(-t raw -r "$RATE" -e signed -b 16 -c 2 "$WORK/audio.raw")
peak() { # START LENGTH (seconds): the largest sample in the window, 0 to 1
    local start
    start=$(awk -v s="$1" 'BEGIN {print (s < 0 ? 0 : s)}')
    sox "${raw[@]}" -n trim "$start" "$2" stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}
total=$(awk -v b="$(stat -c %s "$WORK/audio.raw")" -v r="$RATE" 'BEGIN {printf "%.3f", b / (4 * r)}')
# Nothing sounds before the jingle, so the first sound in the file is the jingle: it starts
# as the logo is complete, and it sets the file's time against the clock.
rest=$(sox "${raw[@]}" -n silence 1 0.01 1% stat 2>&1 | awk '/Length \(seconds\)/ {print $3}')
[ -n "$rest" ] || fail "the audio file holds nothing but silence"
onset=$(awk -v t="$total" -v r="$rest" 'BEGIN {printf "%.3f", t - r}')
logo_s=$(awk -v a="$T_LOGO" -v b="$T0" 'BEGIN {printf "%.3f", (a - b) / 1000}')
awk -v o="$onset" -v l="$logo_s" 'BEGIN {exit !(o > l - 4 && o < l + 1.5)}' ||
    fail "the first sound starts at ${onset} s of the audio, not with the logo (${logo_s} s)"
jingle_len=$(soxi -D "$DATA/5.wav")
j=$(peak "$onset" "$(awk -v l="$jingle_len" 'BEGIN {print (l < 1 ? l : 1)}')")
awk -v p="$j" 'BEGIN {exit !(p > 0.02)}' || fail "the jingle is silent (peak $j)"
say "jingle at ${onset} s of the audio (logo complete at ${logo_s} s), peak $j"
# The firing sound: the shell's first flight frame, on the same time line; silence while the
# player aimed and charged before it. SDL's disk driver writes a buffer and then sleeps for its
# length, so on a loaded machine the file falls behind the clock: its time line runs at the
# rate of the file written between the jingle and the game's end against the time that took.
rate=$(awk -v t="$total" -v o="$onset" -v e="$T_END" -v l="$T_LOGO" \
    'BEGIN {r = (t - o) * 1000 / (e - l); if (r > 1.05) r = 1.05; if (r < 0.5) r = 0.5; printf "%.3f", r}')
fire_at=$(awk -v o="$onset" -v f="$FLIGHT1_MS" -v l="$T_LOGO" -v r="$rate" \
    'BEGIN {printf "%.3f", o + r * (f - l) / 1000}')
f=$(peak "$(awk -v a="$fire_at" 'BEGIN {print a - 1.2}')" 2.2)
q=$(peak "$(awk -v a="$fire_at" 'BEGIN {print a - 4}')" 2.5)
awk -v p="$f" 'BEGIN {exit !(p > 0.02)}' || fail "no firing sound near ${fire_at} s of the audio (peak $f)"
awk -v p="$q" 'BEGIN {exit !(p < 0.005)}' || fail "sound before the shot, while aiming (peak $q)"
say "firing sound at ${fire_at} s of the audio, peak $f (silence before it, peak $q; the file ran at $rate of the clock)"

say "all checks passed; screenshots in $SHOTS"
exit 0
