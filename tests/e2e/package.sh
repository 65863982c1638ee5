#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree (into a scratch folder), its library
# dependencies computed from the program by dpkg-shlibdeps, and lintian finds no error in it.
# Unpacked into a scratch root, its program is then started from a folder of no data in a
# real X server: it finds its files in the unpacked tree's share/games/corvale (no message),
# plays the logo and reaches the battle's main loop, and Escape ends it with exit code 0; then
# the play-through (playthrough.sh) plays it from there as a person would.
#
# usage: package.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" package "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"

need_tools cpack dpkg-deb dpkg-shlibdeps lintian file Xvfb xdotool xwininfo xdpyinfo "$IMPORT"
need_files "$BUILD/CPackConfig.cmake"

# ---- 1. The package ---------------------------------------------------------------------------
(cd "$WORK" && cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg") >"$WORK/cpack.out" 2>&1 \
    || fail "cpack failed: $(tail -n 20 "$WORK/cpack.out")"
DEB=$(ls "$WORK"/pkg/corvale_"$VERSION"_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || fail "no corvale_${VERSION}_*.deb: $(ls "$WORK/pkg")"
say "built $(basename "$DEB") ($(du -k "$DEB" | cut -f1) kB)"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = corvale ] || fail "package name is $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "package version is $(field Version), not $VERSION"
[ "$(field Section)" = games ] || fail "section is $(field Section)"
depends=$(field Depends)
# Every library the program links shows up, with a version, as dpkg-shlibdeps writes it.
for lib in libc6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 libstdc++6; do
    grep -qF "$lib (>= " <<<"$depends" || fail "Depends lacks $lib: $depends"
done
say "Depends: $depends"

lintian --no-tag-display-limit "$DEB" >"$WORK/lintian.out" 2>&1
grep -E '^E: ' "$WORK/lintian.out" && fail "lintian reports errors"
say "lintian: no errors ($(grep -c '^W: ' "$WORK/lintian.out") warnings)"

# ---- 2. Unpacked and played from elsewhere ----------------------------------------------------
ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x failed"
[ -x "$ROOT/usr/games/corvale" ] || fail "no usr/games/corvale in the package"
for f in "$BUILD"/data/*; do
    cmp -s "$f" "$ROOT/usr/share/games/corvale/$(basename "$f")" \
        || fail "usr/share/games/corvale/$(basename "$f") is not the build's"
done
file "$ROOT/usr/games/corvale" | grep -q 'not stripped' && fail "the packaged program is not stripped"
start_xvfb 640 480
mkdir -p "$WORK/elsewhere"
start_game unpacked "$WORK/elsewhere" "$ROOT/usr/games/corvale"
wait_for_logo
say "[unpacked] started from $WORK/elsewhere: the logo came up with every file found"
wait_for_main_loop
[ ! -s "$WORK/unpacked.err" ] || fail "[unpacked] stderr is not empty"
[ -n "$(game_window)" ] || fail "[unpacked] no game window"
focus_game
xdotool key Escape
exit_within 5000
say "[unpacked] the battle ran; Escape ended it with exit code 0"

# The whole play-through (logo, aiming, both shots, their explosions and sounds) with the
# unpacked program, started from the folder of no data.
PLAYTHROUGH_GAME="$ROOT/usr/games/corvale" PLAYTHROUGH_START_DIR="$WORK/elsewhere" \
    PLAYTHROUGH_SHOTS="$WORK/screens" bash "$HERE/playthrough.sh" "$BUILD" \
    || fail "[unpacked] the play-through failed"
say "[unpacked] the play-through passed"

say "all checks passed"
exit 0
