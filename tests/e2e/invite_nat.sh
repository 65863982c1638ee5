#!/usr/bin/env bash
# The real case, in network namespaces of this run's own (as root): the host and the joining
# side each behind a home router of its own (a namespace that masquerades its outside link and
# lets in from outside only what answers a connection from inside, nftables), corvale-server on
# the "internet" between the two routers. Joining the host's router by its address cannot reach
# the host (status 6); the invite code through the server plays a whole duel, both traces the
# same. Where namespaces cannot be made (not root, no ip or nft) it says why and is skipped.
#
# usage: invite_nat.sh BUILD_DIR
set -u

# shellcheck source=lib/prologue.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/prologue.bash" invite_nat "$@"
SIM=$BUILD/corvale-sim
SERVER=$BUILD/corvale-server
DATA=$BUILD/data
need_files "$SIM" "$SERVER" "$DATA/Duel.Spr"

skip() {
    say "SKIPPED: $*"
    exit 0
}
[ "$(id -u)" = 0 ] || skip "network namespaces need root"
if ! command -v nft >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=300 -y -q \
        --no-install-recommends nftables >/dev/null 2>&1 || true
fi
command -v nft >/dev/null || skip "no nft (Debian's nftables) and it could not be installed"
command -v ip >/dev/null || skip "no ip (iproute2)"

# Names of this run's own, removed at exit.
TAG=cv$$
NS=("${TAG}net" "${TAG}ra" "${TAG}rb" "${TAG}ha" "${TAG}hb")
PIDS=()
at_exit() {
    local p n
    for p in "${PIDS[@]}"; do
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    for n in "${NS[@]}"; do ip netns del "$n" 2>/dev/null; done
}
ip netns add "${TAG}probe" 2>/dev/null || skip "this machine does not let a test make network namespaces"
ip netns del "${TAG}probe"
in_ns() { local n=$1; shift; ip netns exec "$TAG$n" "$@"; }

for n in "${NS[@]}"; do ip netns add "$n" || fail "cannot make namespace $n"; done
for n in net ra rb ha hb; do in_ns "$n" ip link set lo up; done
# link A B ADDR_A ADDR_B: a veth pair between two namespaces, a /24 each side.
link() {
    ip link add "$TAG$1$2" netns "$TAG$1" type veth peer name "$TAG$2$1" netns "$TAG$2" ||
        fail "cannot link $1 and $2"
    in_ns "$1" ip addr add "$3/24" dev "$TAG$1$2"
    in_ns "$2" ip addr add "$4/24" dev "$TAG$2$1"
    in_ns "$1" ip link set "$TAG$1$2" up
    in_ns "$2" ip link set "$TAG$2$1" up
}
# The internet: 198.51.100.0/24 to router A, 203.0.113.0/24 to router B, the server on both.
link net ra 198.51.100.1 198.51.100.2
link net rb 203.0.113.1 203.0.113.2
# The homes: 192.168.1.0/24 behind A, 192.168.2.0/24 behind B.
link ra ha 192.168.1.1 192.168.1.2
link rb hb 192.168.2.1 192.168.2.2
in_ns net sysctl -qw net.ipv4.ip_forward=1
for r in a b; do
    in_ns "r$r" sysctl -qw net.ipv4.ip_forward=1
    in_ns "h$r" ip route add default via "192.168.$([ $r = a ] && echo 1 || echo 2).1"
    in_ns "r$r" ip route add default via "$([ $r = a ] && echo 198.51.100.1 || echo 203.0.113.1)"
    out=$TAG"r${r}net"
    in_ns "r$r" nft -f - <<EOF || fail "nftables refused router $r's rules"
table ip home {
    chain from_outside {
        type filter hook forward priority 0; policy drop;
        iifname != "$out" accept
        ct state established,related accept
    }
    chain out {
        type nat hook postrouting priority 100;
        oifname "$out" masquerade
    }
}
EOF
done
say "two homes behind masquerading routers, the server's namespace between them"

# ---- Straight: the host's router has no port open for it ------------------------------------
in_ns ha "$SIM" --data "$DATA" --duel --host 28731 --player aim --quick-camera \
    >"$WORK/direct-host.jsonl" 2>"$WORK/direct-host.err" &
PIDS+=($!)
DIRECT_HOST=$!
sleep 0.5
start=$(now_ms)
in_ns hb timeout 60 "$SIM" --data "$DATA" --duel --join 198.51.100.2:28731 --player self --quick-camera \
    >"$WORK/direct-join.jsonl" 2>"$WORK/direct-join.err"
rc=$?
[ "$rc" = 6 ] || fail "--join the host's router ended with $rc, not 6: $(cat "$WORK/direct-join.err")"
kill "$DIRECT_HOST" 2>/dev/null
say "--join 198.51.100.2 (the host's router) cannot reach the host: status 6 after $(( ($(now_ms) - start) / 1000 )) s"

# ---- Through the server: the invite code ---------------------------------------------------
in_ns net "$SERVER" --port 28732 >"$WORK/server.out" 2>"$WORK/server.err" &
PIDS+=($!)
deadline=$(($(now_ms) + 10000))
until grep -q "listening on" "$WORK/server.err" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "corvale-server did not start"
    sleep 0.1
done
in_ns ha "$SIM" --data "$DATA" --duel --invite --server 198.51.100.1 --player aim --quick-camera \
    >"$WORK/host.jsonl" 2>"$WORK/host.err" &
HOST_PID=$!
PIDS+=("$HOST_PID")
deadline=$(($(now_ms) + 20000))
until CODE=$(sed -n 's/^corvale-sim: invite code \([0-9A-Z-]\{9\}\)$/\1/p' "$WORK/host.err") && [ -n "$CODE" ]; do
    kill -0 "$HOST_PID" 2>/dev/null || fail "the inviting side ended: $(cat "$WORK/host.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no invite code within 20 s"
    sleep 0.1
done
in_ns hb timeout 280 "$SIM" --data "$DATA" --duel --join "$CODE" --server 203.0.113.1 --player self \
    --quick-camera >"$WORK/join.jsonl" 2>"$WORK/join.err"
JS=$?
deadline=$(($(now_ms) + 30000))
while kill -0 "$HOST_PID" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the inviting side did not end"
    sleep 0.1
done
wait "$HOST_PID"
HS=$?
[ "$HS" = 0 ] && [ "$JS" = 0 ] || fail "the duel through the server ended with $HS and $JS"
grep -q '"event": "end", "result": "player[12]"' "$WORK/host.jsonl" || fail "the duel did not end with a winner: $(tail -1 "$WORK/host.jsonl")"
cmp -s "$WORK/host.jsonl" "$WORK/join.jsonl" || fail "the two sides' traces differ"
grep -q "made by 198.51.100.2" "$WORK/server.err" || fail "the server did not see the host's router: $(cat "$WORK/server.err")"
say "the invite code $CODE played a whole duel through the server ($(wc -l <"$WORK/host.jsonl") lines, the same on both sides; the server saw the routers, not the homes)"
