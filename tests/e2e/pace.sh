#!/usr/bin/env bash
# The real program's pace in a real X server (Xvfb), once with vsync and once with
# SDL_RENDER_VSYNC=0: a library preloaded into the game logs the moment of every frame it
# really shows (SDL_RenderPresent), and /proc tells how much of a core the main thread uses.
# Only what a loaded machine cannot break is checked:
#   - the logo's 640 wipe steps take at least 10.0 s (at 60 a second they take 10.67 s);
#   - in the battle, no second ever holds more than 62 frames shown;
#   - during the logo's 3 s hold, the main thread uses at most 5 % of a core.
# How close to 60 a second the frames come, and how even they are, is printed, not checked.
#
# usage: pace.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" pace "$@"
GAME=$BUILD/corvale
DATA=$BUILD/data
BATTLE_S=4          # how long each run watches the battle
HOLD_WINDOW_MS=1200 # the stretch of the hold whose CPU is measured

need_files "$GAME" "$DATA/logo.bmp" "$DATA/Stage01.bmp"
need_tools Xvfb xdpyinfo cc

cc -shared -fPIC -O2 -o "$WORK/present_log.so" "$HERE/lib/present_log.c" -ldl 2>"$WORK/cc.err" \
    || fail "cannot build the present logger: $(cat "$WORK/cc.err")"

start_xvfb 1280 1024

lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# Nanoseconds the thread has run, from the scheduler's own count.
cpu_ns() { read -r ns _ <"/proc/$GAME_PID/task/$GAME_PID/schedstat" && echo "$ns"; }

# run NAME [VAR=VALUE...]: plays the logo and a few seconds of the battle and checks them.
run() {
    local name=$1
    shift
    local log=$WORK/$name.log
    rm -rf "$WORK/data"
    cp -r "$DATA" "$WORK/data"
    # A settings file of the machine's user (no-logo, quick-camera) would change the run.
    (cd "$WORK/data" && exec env "$@" XDG_CONFIG_HOME="$WORK/config" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        CORVALE_PRESENT_LOG="$log" LD_PRELOAD="$WORK/present_log.so" "$GAME") \
        >"$WORK/game.out" 2>"$WORK/game.err" &
    GAME_PID=$!
    RUN=$name

    # The hold: frames have stopped for half a second after the wipes.
    local deadline=$(($(now_ms) + 120000)) n m
    while :; do
        kill -0 "$GAME_PID" 2>/dev/null || fail "[$name] the game ended during the logo"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$name] no logo hold within 120 s ($(lines "$log") frames)"
        n=$(lines "$log")
        sleep 0.5
        m=$(lines "$log")
        [ "$n" -ge 300 ] && [ "$n" = "$m" ] && break
    done
    local t0 c0 t1 c1
    t0=$(date +%s%N)
    c0=$(cpu_ns)
    sleep "$(awk -v ms=$HOLD_WINDOW_MS 'BEGIN { print ms / 1000 }')"
    c1=$(cpu_ns)
    t1=$(date +%s%N)
    [ "$(lines "$log")" = "$m" ] || fail "[$name] frames came again before the hold was measured"
    local hold_pct
    hold_pct=$(awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * c / t }')

    # The battle: frames again, then a few seconds of them.
    deadline=$(($(now_ms) + 30000))
    while [ "$(lines "$log")" = "$m" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$name] no battle within 30 s of the hold"
        sleep 0.1
    done
    sleep "$BATTLE_S"
    kill -TERM "$GAME_PID"
    wait "$GAME_PID"
    local rc=$?
    GAME_PID=
    [ "$rc" = 0 ] || fail "[$name] exit code $rc after SIGTERM"

    # Line 1 is the display's first black present, line 2 the logo's black screen; the hold
    # is the one long gap.
    local report
    report=$(awk '
        { t[NR] = $1 }
        END {
            gap = 0
            for (i = 3; i <= NR; i++)
                if (t[i] - t[i - 1] > gap) { gap = t[i] - t[i - 1]; hold = i }
            printf "wipes_us=%d hold_us=%d", t[hold - 1] - t[2], gap
            # Battle: the most frames within any one second, and the mean rate.
            j = hold; most = 0
            for (i = hold; i <= NR; i++) {
                while (t[i] - t[j] >= 1000000) j++
                if (i - j + 1 > most) most = i - j + 1
            }
            printf " battle_frames=%d battle_us=%d most_in_1s=%d", NR - hold + 1, t[NR] - t[hold], most
            for (i = hold + 1; i <= NR; i++) print (t[i] - t[i - 1]) > "/dev/stderr"
        }' "$log" 2>"$WORK/$name.intervals")
    eval "$report"
    sort -n "$WORK/$name.intervals" >"$WORK/$name.sorted"
    local k median p99
    k=$(lines "$WORK/$name.sorted")
    median=$(sed -n "$(((k + 1) / 2))p" "$WORK/$name.sorted")
    p99=$(sed -n "$(((k * 99 + 99) / 100))p" "$WORK/$name.sorted")
    say "[$name] wipes $(awk -v u="$wipes_us" 'BEGIN { printf "%.2f", u / 1e6 }') s," \
        "hold $(awk -v u="$hold_us" 'BEGIN { printf "%.2f", u / 1e6 }') s with the main thread at $hold_pct % of a core;" \
        "battle $battle_frames frames in $(awk -v u="$battle_us" 'BEGIN { printf "%.2f", u / 1e6 }') s" \
        "($(awk -v n="$battle_frames" -v u="$battle_us" 'BEGIN { printf "%.1f", (n - 1) * 1e6 / u }') a second)," \
        "at most $most_in_1s in a second, intervals median $(awk -v u="$median" 'BEGIN { printf "%.2f", u / 1000 }') ms," \
        "99th percentile $(awk -v u="$p99" 'BEGIN { printf "%.2f", u / 1000 }') ms"

    [ "$wipes_us" -ge 10000000 ] || fail "[$name] the logo's wipes took $wipes_us us, under 10.0 s"
    [ "$most_in_1s" -le 62 ] || fail "[$name] $most_in_1s frames shown within one second of the battle"
    awk -v p="$hold_pct" 'BEGIN { exit !(p <= 5.0) }' \
        || fail "[$name] the main thread used $hold_pct % of a core in the logo's hold"
    [ "$battle_frames" -ge $((BATTLE_S * 10)) ] || fail "[$name] only $battle_frames battle frames shown"
}

run vsync
run novsync SDL_RENDER_VSYNC=0
say "all checks passed"
exit 0
