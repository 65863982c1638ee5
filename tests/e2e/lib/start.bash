# Shared by the end-to-end scripts that start the real program somewhere and watch it come up
# (sourced after lib/prologue.bash, not run); the script runs an X server (start_xvfb).

MESSAGE_LINE='^(Corvale|FAILED|Error|다이렉트 사운드|Sound effects): '

# start_game NAME DIR PROGRAM [ARGS...]: the program started in DIR, its output in
# $WORK/NAME.out and $WORK/NAME.err; sets RUN and GAME_PID.
start_game() {
    RUN=$1
    local dir=$2
    shift 2
    (cd "$dir" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@") \
        >"$WORK/$RUN.out" 2>"$WORK/$RUN.err" &
    GAME_PID=$!
}

# The brightest grey level on the screen; 0 while it is all black.
screen_max() {
    "$IMPORT" -window root -depth 8 gray:- 2>/dev/null | od -An -tu1 -v | tr -s ' ' '\n' |
        sort -nu | tail -n 1
}

# Waits until the logo is on the screen: start-up has read every file before it (the sounds,
# "Back.bmp", the sprite files, "logo.bmp") with no message, each of which would hold it.
wait_for_logo() {
    local deadline=$(($(now_ms) + 60000))
    while :; do
        alive || fail "[$RUN] the game ended before its logo"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no logo in 60 s"
        grep -qE "$MESSAGE_LINE" "$WORK/$RUN.err" && fail "[$RUN] a file was missing"
        [ -n "$(message_box)" ] && fail "[$RUN] a message box came up"
        [ "$(screen_max)" -gt 0 ] 2>/dev/null && return 0
        sleep 0.2
    done
}

# wait_for_line REGEX: waits until the game's stderr holds a line matching it.
wait_for_line() {
    local deadline=$(($(now_ms) + 30000))
    until grep -qE "$1" "$WORK/$RUN.err"; do
        alive || fail "[$RUN] the game ended before printing '$1'"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no line '$1' in 30 s"
        sleep 0.1
    done
}

# Waits until the main loop runs: the logo has wiped in, held still for its 3 s, and frames
# change again (the stage intro pans, the counters tick).
wait_for_main_loop() {
    local deadline=$(($(now_ms) + 120000)) prev cur changed=0 held=0 still_since
    prev=$(shot_sum)
    still_since=$(now_ms)
    while :; do
        alive || fail "[$RUN] the game ended before its main loop"
        [ "$(now_ms)" -lt "$deadline" ] || fail "[$RUN] no logo-hold-battle sequence in 120 s"
        sleep 0.2
        cur=$(shot_sum)
        if [ "$cur" != "$prev" ]; then
            [ "$held" = 1 ] && return 0
            changed=1
            still_since=$(now_ms)
        elif [ "$changed" = 1 ] && [ $(($(now_ms) - still_since)) -ge 2000 ]; then
            held=1
        fi
        prev=$cur
    done
}
