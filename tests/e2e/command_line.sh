#!/usr/bin/env bash
# The real program's command line, with no X server at all: --help and --version print and exit
# 0; an unknown option, a missing or bad value or a stray argument prints one line on stderr and
# exits 2 before any window is tried (with no display to open, a window would fail loudly).
#
# usage: command_line.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" command_line "$@"
GAME=$BUILD/corvale
need_built "$GAME"

# run ARGS...: the program started in an empty folder with no display; sets RC, OUT, ERR.
run() {
    (cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
        timeout 20 "$GAME" "$@") >"$WORK/out" 2>"$WORK/err"
    RC=$?
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

run --version
[ "$RC" = 0 ] || fail "--version: exit $RC"
[ "$OUT" = "corvale $VERSION" ] || fail "--version printed '$OUT', not 'corvale $VERSION'"
[ -z "$ERR" ] || fail "--version wrote to stderr: $ERR"
say "--version: corvale $VERSION"

run --help
[ "$RC" = 0 ] || fail "--help: exit $RC"
for opt in --data --help --version --window --fullscreen --volume --mute; do
    grep -q -- "$opt" "$WORK/out" || fail "--help does not mention $opt"
done
[ -z "$ERR" ] || fail "--help wrote to stderr: $ERR"
say "--help: $(wc -l <"$WORK/out") lines"

# A full stdout is a failure, not a silent success.
if [ -w /dev/full ]; then
    (cd "$WORK" && "$GAME" --help >/dev/full 2>/dev/null)
    rc=$?
    [ "$rc" != 0 ] || fail "--help into a full device exited 0"
fi

# Each bad command line: one line on stderr, nothing on stdout, exit status 2.
while IFS='|' read -r args expected; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    run $args
    [ "$RC" = 2 ] || fail "'$args': exit $RC, not 2 (stderr: $ERR)"
    [ -z "$OUT" ] || fail "'$args' printed on stdout: $OUT"
    [ "$(wc -l <"$WORK/err")" = 1 ] || fail "'$args': not one line on stderr: $ERR"
    [ "$ERR" = "$expected" ] || fail "'$args': '$ERR', not '$expected'"
    say "'$args' -> 2: $ERR"
done <<EOF_CASES
--no-such-option|corvale: unknown option '--no-such-option' (see 'corvale --help')
-q|corvale: unknown option '-q' (see 'corvale --help')
--data|corvale: option '--data' needs a value (DIR)
--version=3|corvale: option '--version' takes no value (see 'corvale --help')
stage2|corvale: unexpected argument 'stage2' (see 'corvale --help')
--volume 101|corvale: option '--volume' needs a whole number from 0 to 100, not '101'
--volume=loud|corvale: option '--volume' needs a whole number from 0 to 100, not 'loud'
--volume|corvale: option '--volume' needs a value (N)
--mute=yes|corvale: option '--mute' takes no value (see 'corvale --help')
--data $WORK/not-a-folder|corvale: --data $WORK/not-a-folder: No such file or directory
EOF_CASES

say "all checks passed"
