#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree (into a scratch folder), its library
# dependencies computed from the program by dpkg-shlibdeps, and lintian finds no error in it.
# Unpacked into a scratch root, its program is then started from a folder of no data in a
# real X server: it finds its files in the unpacked tree's share/games/corvale (no message),
# plays the logo and reaches the battle's main loop, and Escape ends it with exit code 0; then
# the play-through (playthrough.sh) plays it from there as a person would.
# The same build makes the second package, corvale-server: its own name and dependencies (no
# SDL), lintian finds no error in it, and unpacked, its program answers on a port of its own.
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

# ---- 1b. The server's package ------------------------------------------------------------------
SDEB=$(ls "$WORK"/pkg/corvale-server_"$VERSION"_*.deb 2>/dev/null | head -n 1)
[ -n "$SDEB" ] || fail "no corvale-server_${VERSION}_*.deb: $(ls "$WORK/pkg")"
sfield() { dpkg-deb -f "$SDEB" "$1"; }
[ "$(sfield Package)" = corvale-server ] || fail "the server's package is named $(sfield Package)"
[ "$(sfield Version)" = "$VERSION" ] || fail "the server's package version is $(sfield Version)"
sdepends=$(sfield Depends)
for lib in libc6 libstdc++6; do
    grep -qF "$lib (>= " <<<"$sdepends" || fail "the server's Depends lacks $lib: $sdepends"
done
grep -qE 'libsdl|libenet|fontconfig' <<<"$sdepends" && fail "the server depends on the game's libraries: $sdepends"
sfield Description | head -n 1 | grep -q relay || fail "the server's summary: $(sfield Description | head -n 1)"
lintian --no-tag-display-limit "$SDEB" >"$WORK/lintian-server.out" 2>&1
grep -E '^E: ' "$WORK/lintian-server.out" && fail "lintian reports errors in the server's package"
SROOT=$WORK/server-root
dpkg-deb -x "$SDEB" "$SROOT" || fail "dpkg-deb -x of the server's package failed"
[ -x "$SROOT/usr/games/corvale-server" ] || fail "no usr/games/corvale-server in its package"
file "$SROOT/usr/games/corvale-server" | grep -q 'not stripped' && fail "the packaged server is not stripped"
UNIT=$SROOT/usr/lib/systemd/system/corvale-server.service
grep -q '^ExecStart=/usr/games/corvale-server ' "$UNIT" || fail "the unit starts another program: $(grep ExecStart "$UNIT")"
for f in usr/share/man/man6/corvale-server.6.gz usr/share/doc/corvale-server/copyright \
    usr/share/doc/corvale-server/examples/nginx-corvale.conf; do
    [ -f "$SROOT/$f" ] || fail "no $f in the server's package"
done
[ -e "$SROOT/usr/games/corvale" ] && fail "the server's package holds the game"
dpkg-deb -c "$DEB" | grep -q corvale-server && fail "the game's package holds the server"
"$SROOT/usr/games/corvale-server" --port 0 --listen 127.0.0.1 2>"$WORK/server.log" &
SERVER_PID=$!
port=""
for _ in $(seq 50); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/server.log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { kill "$SERVER_PID"; fail "the unpacked server did not listen: $(cat "$WORK/server.log")"; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /status HTTP/1.1\r\nHost: x\r\n\r\n' >&3
status=$(timeout 5 cat <&3)
exec 3<&-
kill -TERM "$SERVER_PID"
wait "$SERVER_PID" || fail "the unpacked server did not end with status 0 on SIGTERM"
grep -q '"rooms": 0' <<<"$status" || fail "the unpacked server's /status: $status"
say "built $(basename "$SDEB"): Depends $sdepends; lintian: no errors; unpacked, it answers /status"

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
