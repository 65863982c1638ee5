#!/usr/bin/env bash
# Installing: `cmake --install` into a scratch prefix puts the program in PREFIX/games, the data
# in PREFIX/share/games/corvale, and a desktop entry, the hicolor icons, AppStream metainfo and
# the manual page where the desktop looks for them, each passing its own validator; nothing is
# written outside the prefix. `make install PREFIX=... DESTDIR=...` installs the same under
# DESTDIR. The installed tree, moved elsewhere, starts from a folder of no data and finds its
# files: the logo comes up with none missing. corvale-server installs beside it: its program in
# PREFIX/games, its manual page, its systemd unit starting it by its installed path (its
# sandboxing scored by systemd-analyze), the reverse proxy example.
#
# usage: install.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" install "$@"
# shellcheck source=lib/start.bash
source "$HERE/lib/start.bash"
APP_ID=$(sed -n 's/^CORVALE_APP_ID:STRING=//p' "$BUILD/CMakeCache.txt")
ICON_SIZES="16 22 24 32 48 64 128 256"

need_tools cmake make desktop-file-validate appstreamcli man xmllint systemd-analyze Xvfb xwininfo xdpyinfo \
    "$IDENTIFY" "$IMPORT"
need_built "$BUILD/corvale"
need_built "$BUILD/corvale-server"
[ -n "$APP_ID" ] || fail "no app id in $BUILD/CMakeCache.txt"

# What an install must hold, relative to the prefix.
expected_files() {
    echo games/corvale
    for f in "$BUILD"/data/*; do echo "share/games/corvale/$(basename "$f")"; done
    for s in $ICON_SIZES; do echo "share/icons/hicolor/${s}x${s}/apps/corvale.png"; done
    echo "share/applications/$APP_ID.desktop"
    echo "share/metainfo/$APP_ID.metainfo.xml"
    echo share/man/man6/corvale.6.gz
    for mo in "$BUILD"/locale/*/LC_MESSAGES/corvale.mo; do echo "share/${mo#"$BUILD"/}"; done
    echo share/doc/corvale/copyright
    echo share/doc/corvale/changelog.gz
    echo games/corvale-server
    echo share/man/man6/corvale-server.6.gz
    echo lib/systemd/system/corvale-server.service
    echo share/doc/corvale-server/copyright
    echo share/doc/corvale-server/changelog.gz
    echo share/doc/corvale-server/examples/nginx-corvale.conf
}
expected_files | sort >"$WORK/expected"

# ---- 1. cmake --install into a scratch prefix, with a home of its own --------------------------
PREFIX=$WORK/root/prefix
mkdir -p "$WORK/home" "$WORK/root"
HOME=$WORK/home XDG_DATA_HOME=$WORK/home/.local/share XDG_CONFIG_HOME=$WORK/home/.config \
    cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.out" 2>"$WORK/install.err" \
    || fail "cmake --install failed"
(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$WORK/installed"
diff -u "$WORK/expected" "$WORK/installed" >"$WORK/files.diff" || fail "installed files differ: $(cat "$WORK/files.diff")"
[ "$(ls -A "$WORK/root")" = prefix ] || fail "something was written beside the prefix"
[ -z "$(ls -A "$WORK/home")" ] || fail "the install wrote into the home folder: $(ls -A "$WORK/home")"
grep -v "^$PREFIX/" "$BUILD/install_manifest.txt" && fail "the manifest names files outside the prefix"
for f in "$BUILD"/data/*; do
    cmp -s "$f" "$PREFIX/share/games/corvale/$(basename "$f")" || fail "$(basename "$f") differs from the build's"
done
say "[cmake --install] $(wc -l <"$WORK/installed") files, all under the prefix"

# ---- 2. Each installed file passes its validator ----------------------------------------------
DESKTOP=$PREFIX/share/applications/$APP_ID.desktop
desktop-file-validate "$DESKTOP" >"$WORK/desktop.err" 2>&1 || fail "desktop-file-validate: $(cat "$WORK/desktop.err")"
[ ! -s "$WORK/desktop.err" ] || fail "desktop-file-validate: $(cat "$WORK/desktop.err")"
grep -qx "Exec=$PREFIX/games/corvale" "$DESKTOP" || fail "the desktop entry does not start $PREFIX/games/corvale"
grep -qx 'Icon=corvale' "$DESKTOP" || fail "the desktop entry names another icon"
grep -qx 'Categories=Game;StrategyGame;' "$DESKTOP" || fail "the desktop entry is not in the game menu"
say "[desktop] desktop-file-validate: clean"

METAINFO=$PREFIX/share/metainfo/$APP_ID.metainfo.xml
appstreamcli validate --no-net "$METAINFO" >"$WORK/metainfo.err" 2>&1 || fail "appstreamcli: $(cat "$WORK/metainfo.err")"
grep -qE '^(E|W):' "$WORK/metainfo.err" && fail "appstreamcli: $(cat "$WORK/metainfo.err")"
xpath() { xmllint --xpath "$1" "$METAINFO" 2>/dev/null; }
[ "$(xpath 'string(/component/id)')" = "$APP_ID" ] || fail "metainfo id is not $APP_ID"
[ "$(xpath 'string(/component/launchable)')" = "$APP_ID.desktop" ] || fail "metainfo launches another desktop file"
[ "$(xpath 'string(/component/releases/release[1]/@version)')" = "$VERSION" ] || fail "metainfo release is not $VERSION"
[ -n "$(xpath 'string(/component/screenshots/screenshot[@type="default"]/image)')" ] || fail "metainfo has no screenshot"
[ "$(xpath 'string(/component/project_license)')" = MIT ] || fail "metainfo does not give the MIT licence"
for key in 'Left and Right arrows' 'Up and Down arrows' 'Space, held and released' Escape; do
    xpath 'string(/component/description)' | grep -q "$key" || fail "metainfo does not describe the key '$key'"
done
grep -qx 'License: Expat' "$PREFIX/share/doc/corvale/copyright" ||
    fail "the copyright file does not give the MIT (Expat) licence"
say "[metainfo] appstreamcli validate --no-net: $(tail -n 1 "$WORK/metainfo.err")"

MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man6/corvale.6.gz" >"$WORK/man.out" 2>"$WORK/man.err" \
    || fail "man -l failed"
[ ! -s "$WORK/man.err" ] || fail "man -l warned: $(cat "$WORK/man.err")"
for word in --data --help --version "share/games/corvale" "EXIT STATUS" "Corvale $VERSION"; do
    grep -q -- "$word" "$WORK/man.out" || fail "the manual page does not mention $word"
done
say "[man] man --warnings -l: no warnings, $(wc -l <"$WORK/man.out") lines"

MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man6/corvale-server.6.gz" >"$WORK/man-server.out" \
    2>"$WORK/man-server.err" || fail "man -l of corvale-server.6 failed"
[ ! -s "$WORK/man-server.err" ] || fail "man -l corvale-server.6 warned: $(cat "$WORK/man-server.err")"
for word in --listen --port --web --max-clients --max-rate --max-queue --idle-time SIGTERM "Corvale $VERSION"; do
    grep -q -- "$word" "$WORK/man-server.out" || fail "corvale-server's manual page does not mention $word"
done
say "[man] corvale-server.6: no warnings, $(wc -l <"$WORK/man-server.out") lines"

UNIT=$PREFIX/lib/systemd/system/corvale-server.service
grep -q "^ExecStart=$PREFIX/games/corvale-server " "$UNIT" || fail "the unit starts another program: $(grep ExecStart "$UNIT")"
grep -qx 'DynamicUser=yes' "$UNIT" || fail "the unit runs as no dynamic user"
systemd-analyze security --offline=yes "$UNIT" >"$WORK/security.out" 2>&1 || true
exposure=$(sed -n 's/.*Overall exposure level for corvale-server.service: \([0-9.]*\).*/\1/p' "$WORK/security.out")
[ -n "$exposure" ] || fail "systemd-analyze security gave no score: $(tail -n 5 "$WORK/security.out")"
# Its sandboxing kept: "OK" is below 2 on systemd's scale of 10.
awk -v e="$exposure" 'BEGIN { exit !(e < 2.0) }' || fail "the unit's exposure is $exposure: its sandboxing was loosened"
say "[systemd] corvale-server.service: exposure $exposure (systemd-analyze security --offline=yes)"

"$PREFIX/games/corvale-server" --version >"$WORK/server-version.out" 2>&1 || fail "the installed server's --version failed"
[ "$(cat "$WORK/server-version.out")" = "corvale-server $VERSION" ] || fail "installed server --version: $(cat "$WORK/server-version.out")"

for s in $ICON_SIZES; do
    got=$("$IDENTIFY" -format '%m %wx%h %A' "$PREFIX/share/icons/hicolor/${s}x${s}/apps/corvale.png" 2>&1)
    [ "$got" = "PNG ${s}x${s} True" ] || fail "the ${s}x${s} icon is '$got'"
done
say "[icons] hicolor $ICON_SIZES: PNG with alpha at each size"

"$PREFIX/games/corvale" --version >"$WORK/version.out" 2>&1 || fail "the installed program's --version failed"
[ "$(cat "$WORK/version.out")" = "corvale $VERSION" ] || fail "installed --version: $(cat "$WORK/version.out")"

# ---- 3. make install with PREFIX and DESTDIR ---------------------------------------------------
make -s -C "$SOURCE" install BUILD="$BUILD" JOBS=2 PREFIX=/opt/corvale DESTDIR="$WORK/stage" \
    >"$WORK/make.out" 2>"$WORK/make.err" || fail "make install failed"
[ "$(ls -A "$WORK/stage")" = opt ] || fail "make install wrote outside DESTDIR/opt: $(ls -A "$WORK/stage")"
(cd "$WORK/stage/opt/corvale" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$WORK/staged"
diff -u "$WORK/expected" "$WORK/staged" >"$WORK/staged.diff" || fail "make install files differ: $(cat "$WORK/staged.diff")"
grep -qx 'Exec=/opt/corvale/games/corvale' "$WORK/stage/opt/corvale/share/applications/$APP_ID.desktop" \
    || fail "under DESTDIR the desktop entry should start /opt/corvale/games/corvale"
say "[make install] PREFIX=/opt/corvale DESTDIR=...: the same files, under DESTDIR only"

# ---- 4. The installed tree, moved, started from a folder of no data --------------------------
start_xvfb 640 480
mv "$PREFIX" "$WORK/moved"
mkdir -p "$WORK/elsewhere"
start_game installed "$WORK/elsewhere" "$WORK/moved/games/corvale"
wait_for_logo
[ ! -s "$WORK/installed.err" ] || fail "[installed] stderr is not empty"
stop_game
say "[installed] moved tree started from an empty folder: logo up, every file found"

say "all checks passed"
exit 0
