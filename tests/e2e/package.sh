#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree (into a scratch folder), its library
# dependencies computed from the program by dpkg-shlibdeps, and lintian finds no error in it.
# Unpacked into a scratch root, its program is then played through (playthrough.sh) from a
# folder of no data: it finds its files in the unpacked tree's share/games/corvale.
#
# usage: package.sh BUILD_DIR
set -u

BUILD=$(cd "${1:?usage: package.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VERSION=$(sed -n 's/^project(Corvale VERSION \([0-9.]*\).*/\1/p' "$HERE/../../CMakeLists.txt")

say() { echo "e2e package: $*"; }
fail() {
    echo "e2e package: FAIL: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (run scripts/bootstrap)"
done
[ -f "$BUILD/CPackConfig.cmake" ] || fail "$BUILD has no CPack configuration"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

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
mkdir -p "$WORK/elsewhere"
say "playing $ROOT/usr/games/corvale from $WORK/elsewhere"
CORVALE_E2E_GAME=$ROOT/usr/games/corvale CORVALE_E2E_START_DIR=$WORK/elsewhere \
    bash "$HERE/playthrough.sh" "$BUILD" || fail "the play-through of the unpacked package failed"

say "all checks passed"
exit 0
