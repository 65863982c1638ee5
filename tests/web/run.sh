#!/usr/bin/env bash
# The browser build in real browsers: Debian's chromium, headless, loads the page from a server
# on 127.0.0.1 and plays it with keys, and as a phone by touch; Debian's firefox-esr plays it
# with keys (tests/web/e2e.js, puppeteer-core: Chromium over its DevTools protocol, Firefox
# over WebDriver BiDi). The native program's frames to compare
# with come from corvale-sim, the same game on the test host.
#
# usage: run.sh BUILD_DIR WEB_DIR [MEASURE_SECONDS [OTHER_WEB_DIR...]]
#   screenshots are saved in BUILD_DIR/screens-web; MEASURE_SECONDS also measures the browser's
#   CPU over that long an idle turn (docs/PERFORMANCE.md): after the test, the native program's
#   phases (bench/pace-figures) and then the page's idle turn (idle.js), in WEB_DIR's page and
#   in each OTHER_WEB_DIR's (another build of the page, e.g. an older one) one after the other.
#   CORVALE_NATIVE_CPUS and CORVALE_WEB_CPUS (taskset lists) keep each on cores of its own.
# usage: run.sh BUILD_DIR WEB_DIR --duel
#   the duel with a friend instead (tests/web/duel.js): corvale-server serves the page and relays
#   its duels, nginx from Debian in front of it over https with a certificate made here (the
#   reverse proxy of dist/corvale-server.nginx.conf)
set -u

BUILD=$(cd "${1:?usage: run.sh BUILD_DIR WEB_DIR}" && pwd)
WEB=$(cd "${2:?usage: run.sh BUILD_DIR WEB_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SHOTS=$BUILD/screens-web
NODE_DIR=$BUILD/web-e2e
WORK=$(mktemp -d)
SERVER_PID=

fail() {
    echo "web e2e: FAIL: $*" >&2
    echo "0 passed, 1 failed"
    exit 1
}
OTHER_SERVERS=()
NGINX_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null
    for pid in "${OTHER_SERVERS[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# The page as published, and the browser build's own folder it was made from (its packed data).
TREE=$BUILD/web-build
for f in "$WEB/index.html" "$WEB/sw.js" "$WEB/manifest.webmanifest" "$TREE/page-data/logo.cvp" \
    "$BUILD/corvale-sim" "$BUILD/data/logo.bmp"; do
    [ -e "$f" ] || fail "missing $f"
done

# The browser, and the driver pinned by the lock file, in a folder of the test's own.
# (npm too where the machine has none; nginx and openssl for the duel's https.)
bootstrap=(--chromium --firefox)
[ "${3:-}" = "--duel" ] && bootstrap+=(--nginx)
bash "$ROOT/scripts/bootstrap-web" "${bootstrap[@]}" >/dev/null ||
    fail "scripts/bootstrap-web ${bootstrap[*]} failed"
command -v npm >/dev/null || fail "no npm, though scripts/bootstrap-web ran"
mkdir -p "$NODE_DIR"
if ! cmp -s "$HERE/package-lock.json" "$NODE_DIR/package-lock.json" ||
    [ ! -d "$NODE_DIR/node_modules/puppeteer-core" ]; then
    cp "$HERE/package.json" "$HERE/package-lock.json" "$NODE_DIR/"
    # The driver only: it never downloads a browser of its own.
    (cd "$NODE_DIR" && PUPPETEER_SKIP_DOWNLOAD=1 timeout 300 npm ci --no-audit --no-fund --loglevel=error) ||
        fail "npm ci failed (or took over 5 minutes) in $NODE_DIR"
fi

# A free TCP port on 127.0.0.1, at random below the range the system hands out to clients'
# sockets (one of those could take a port the system chose here before the server binds it;
# tests/free_port.h says more), the system's choice where there is no room below it.
free_port() {
    python3 - <<'PY'
import random, socket
low = 32768
try:
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
except (OSError, ValueError, IndexError):
    pass
tries = [random.randrange(20000, low) for _ in range(64)] if low > 21000 else []
for port in tries + [0]:
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        port = s.getsockname()[1]
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
PY
}

if [ "${3:-}" = "--duel" ]; then
    [ -x "$BUILD/corvale-server" ] || fail "missing $BUILD/corvale-server"
    PORT=$(free_port)
    "$BUILD/corvale-server" --web "$WEB" --listen 127.0.0.1 --port "$PORT" --proxy 127.0.0.1 \
        >"$WORK/server.log" 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 100); do
        grep -q "listening on" "$WORK/server.log" 2>/dev/null && break
        kill -0 "$SERVER_PID" 2>/dev/null || fail "corvale-server did not start: $(cat "$WORK/server.log")"
        sleep 0.1
    done
    # The reverse proxy of dist/, on ports of this run's own, with a certificate made here.
    NGINX=$(command -v nginx || echo /usr/sbin/nginx)
    [ -x "$NGINX" ] && command -v openssl >/dev/null ||
        fail "no nginx or openssl, though scripts/bootstrap-web --nginx ran"
    HTTPS_PORT=$(free_port)
    HTTP_PORT=$(free_port)
    mkdir -p "$WORK/nginx"
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
        -keyout "$WORK/nginx/key.pem" -out "$WORK/nginx/cert.pem" >/dev/null 2>&1 ||
        fail "openssl could not make a certificate"
    sed -e "s|127.0.0.1:28732|127.0.0.1:$PORT|" -e "/listen \[::\]/d" \
        -e "s|listen 443 ssl;|listen 127.0.0.1:$HTTPS_PORT ssl;|" -e "s|listen 80;|listen 127.0.0.1:$HTTP_PORT;|" \
        -e "s|/etc/ssl/certs/corvale.example.pem|$WORK/nginx/cert.pem|" \
        -e "s|/etc/ssl/private/corvale.example.key|$WORK/nginx/key.pem|" \
        "$ROOT/dist/corvale-server.nginx.conf" >"$WORK/nginx/site.conf"
    {
        echo "daemon off; worker_processes 1; pid $WORK/nginx/nginx.pid;"
        echo "error_log $WORK/nginx/error.log; events { worker_connections 64; }"
        echo "http { access_log off; client_body_temp_path $WORK/nginx; proxy_temp_path $WORK/nginx;"
        echo "    include /etc/nginx/mime.types; include $WORK/nginx/site.conf; }"
    } >"$WORK/nginx/nginx.conf"
    # The example as it is shipped: one that this nginx refuses fails the test at its end,
    # after the duels over plain ws.
    HTTPS_URL=
    PROXY_FAULT=
    if "$NGINX" -e "$WORK/nginx/error.log" -t -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" >"$WORK/nginx/test.log" 2>&1; then
        "$NGINX" -e "$WORK/nginx/error.log" -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" >"$WORK/nginx/run.log" 2>&1 &
        NGINX_PID=$!
        for _ in $(seq 100); do
            python3 -c "import socket; socket.create_connection(('127.0.0.1', $HTTPS_PORT), 1)" 2>/dev/null && break
            kill -0 "$NGINX_PID" 2>/dev/null || fail "nginx did not start: $(cat "$WORK/nginx/error.log")"
            sleep 0.1
        done
        HTTPS_URL="https://127.0.0.1:$HTTPS_PORT/"
    else
        PROXY_FAULT="Debian's nginx refuses dist/corvale-server.nginx.conf: $(grep -m1 emerg "$WORK/nginx/test.log")"
    fi
    NODE_PATH="$NODE_DIR/node_modules" timeout -k 10 870 node "$HERE/duel.js" "http://127.0.0.1:$PORT/" \
        "$BUILD/corvale-sim" "$BUILD/data" "$WORK" "127.0.0.1:$PORT" $HTTPS_URL >"$WORK/duel.log" 2>&1
    rc=$?
    cat "$WORK/duel.log"
    [ "$rc" -eq 0 ] || fail "the page's duel failed (exit $rc); the server said: $(tail -5 "$WORK/server.log")"
    [ -z "$PROXY_FAULT" ] || fail "$PROXY_FAULT (the page over wss was not tried)"
    exit 0
fi

# The native program's frames, quick camera, the cursor where the page's test puts it.
printf '5000 escape\n' >"$WORK/keys"
timeout 120 "$BUILD/corvale-sim" --data "$BUILD/data" --quick-camera --player "keys:$WORK/keys" \
    >"$WORK/sim" 2>/dev/null || fail "corvale-sim failed"
battle_step=$(sed -n 's/^{"step": \([0-9]*\), "event": "mode", "mode": "GM_BATTLE".*/\1/p' "$WORK/sim" | head -1)
[ -n "$battle_step" ] || fail "the runner never reached the battle"
timeout 120 "$BUILD/corvale-sim" --data "$BUILD/data" --quick-camera --player "keys:$WORK/keys" \
    --dump-frame "1:$WORK/intro1.bmp" --dump-frame "$((battle_step + 5)):$WORK/battle.bmp" \
    >/dev/null 2>&1 || fail "corvale-sim failed"

# The page, from a server on this machine only.
CORVALE_SERVE_QUIET=1 python3 "$ROOT/web/serve.py" "$WEB" --port 0 --port-file "$WORK/port" \
    >"$WORK/serve.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do
    [ -s "$WORK/port" ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || fail "the server did not start: $(cat "$WORK/serve.log")"
    sleep 0.1
done
[ -s "$WORK/port" ] || fail "the server did not start"
PORT=$(cat "$WORK/port")

rm -rf "$SHOTS"
CORVALE_PAGE_DIR="$WEB" NODE_PATH="$NODE_DIR/node_modules" timeout -k 10 $((440 + ${3:-0})) node "$HERE/e2e.js" "http://127.0.0.1:$PORT/" \
    "$SHOTS" "$BUILD/data" "$WORK" "${3:-0}" >"$WORK/e2e.log" 2>&1
rc=$?
grep -v '^[0-9]* passed, [0-9]* failed$' "$WORK/e2e.log"
[ "$rc" -eq 0 ] || fail "the page's test failed (exit $rc)"

# The record the page offered is a replay like the native program's: the headless runner plays
# it back, the player's shot included, to the quit, in the page's own files (the pictures as
# the page unpacks them: the record knows its files byte for byte).
mkdir -p "$WORK/page-files"
cp "$BUILD/data/"* "$WORK/page-files/"
pairs=()
for name in logo Back Stage01 Stage02 Stage03 Stage04 Stage05; do
    pairs+=("$TREE/page-data/$name.cvp" "$WORK/page-files/$name.bmp")
done
"$BUILD/web/corvale-webpack" --unpack "${pairs[@]}" || fail "corvale-webpack --unpack failed"
timeout 120 "$BUILD/corvale-sim" --data "$WORK/page-files" --replay "$SHOTS/corvale.rec" \
    >"$WORK/replayed" 2>"$WORK/replayed.err" ||
    fail "the page's record does not play back: $(cat "$WORK/replayed.err")"
grep -q '"event": "launch", "by": "player"' "$WORK/replayed" ||
    fail "the page's record played back without the player's shot"
grep -q '"event": "end", "result": "quit"' "$WORK/replayed" ||
    fail "the page's record played back to $(tail -1 "$WORK/replayed")"
echo "web e2e: the page's record plays back in the native runner, the shot and the quit included"

# ---- The measuring run: the idle turn natively, then in each page, in the same run ----------
if [ "${3:-0}" != 0 ]; then
    pinned() { # CPUS COMMAND...: on those cores only, when CPUS is set
        local cpus=$1
        shift
        if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi
    }
    # bench/pace-figures reads the program's memory (/proc/PID/mem) in its own Xvfb.
    if [ "$(id -u)" -eq 0 ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null &&
        [ -x "$BUILD/bench/corvale_present_floor" ] && [ -x "$BUILD/corvale" ]; then
        pinned "${CORVALE_NATIVE_CPUS:-}" timeout -k 10 300 bash "$ROOT/bench/pace-figures" "$BUILD" 2>&1 |
            sed 's/^/web e2e: native: /'
    else
        echo "web e2e: native: not measured (bench/pace-figures needs root, Xvfb, xdotool, $BUILD/corvale and $BUILD/bench/corvale_present_floor)"
    fi
    pages=("page=http://127.0.0.1:$PORT/")
    n=0
    for other in "${@:4}"; do
        dir=$(cd "$other" && pwd) || fail "no folder $other"
        n=$((n + 1))
        CORVALE_SERVE_QUIET=1 python3 "$ROOT/web/serve.py" "$dir" --port 0 --port-file "$WORK/port$n" \
            >"$WORK/serve$n.log" 2>&1 &
        OTHER_SERVERS+=($!)
        for _ in $(seq 100); do
            [ -s "$WORK/port$n" ] && break
            sleep 0.1
        done
        [ -s "$WORK/port$n" ] || fail "the server for $dir did not start: $(cat "$WORK/serve$n.log")"
        pages+=("$(basename "$dir")=http://127.0.0.1:$(cat "$WORK/port$n")/")
    done
    NODE_PATH="$NODE_DIR/node_modules" pinned "${CORVALE_WEB_CPUS:-}" \
        timeout -k 10 $(((2 * ${3} + 180) * ${#pages[@]})) node "$HERE/idle.js" "$3" "${pages[@]}" ||
        fail "the measuring run of the idle turn failed"
fi
echo "1 passed, 0 failed"
