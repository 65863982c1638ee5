# Shared by the end-to-end scripts (sourced, not run): an X server of our own.
# The script that sources this defines say, fail, now_ms and WORK (its scratch folder).

# start_xvfb WIDTH HEIGHT: starts Xvfb on a display number it picks itself, sets XVFB_PID and
# exports DISPLAY once the server answers. -noreset: by default the server resets when its last
# client leaves (here the xdpyinfo check), and a client connecting during that reset is refused.
# The game's settings folder is the script's own too, so that no run reads the machine's
# settings or writes back into them.
# A script may start several servers: each gets a display file of its own (so that the second
# never reads the first's number, or its own before the server has written it), and their
# messages go one after another into xvfb.err.
start_xvfb() {
    export XDG_CONFIG_HOME="$WORK/config"
    local display_file
    display_file=$(mktemp "$WORK/display.XXXXXX") || fail "cannot make a file in $WORK"
    Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -nolisten tcp -noreset 3>"$display_file" \
        >>"$WORK/xvfb.err" 2>&1 &
    XVFB_PID=$!
    local deadline=$(($(now_ms) + 20000))
    while [ ! -s "$display_file" ]; do
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start"
        [ "$(now_ms)" -lt "$deadline" ] || fail "Xvfb chose no display in 20 s"
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$display_file")"
    xdpyinfo >/dev/null 2>&1 || fail "cannot talk to Xvfb on $DISPLAY"
    say "Xvfb on $DISPLAY"
}

# start_window_manager: openbox on the X server started above, with a home of its own under
# $WORK; sets WM_PID once the window manager has taken the screen.
start_window_manager() {
    mkdir -p "$WORK/home"
    HOME="$WORK/home" openbox --sm-disable >"$WORK/openbox.out" 2>"$WORK/openbox.err" &
    WM_PID=$!
    local deadline=$(($(now_ms) + 20000))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start"
        [ "$(now_ms)" -lt "$deadline" ] || fail "openbox did not take the screen in 20 s"
        sleep 0.1
    done
}
