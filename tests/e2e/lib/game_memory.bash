# Shared by the end-to-end scripts (sourced, not run): reading a global of the running game.
# The game knows nothing of it: the symbol's place comes from the program file (nm), the
# program's place in the process from /proc/PID/maps, the value from /proc/PID/mem (which
# needs the rights of a debugger over the game: the same user and a child of this shell, or
# root). The script that sources this defines fail.

# game_global_address PROGRAM PID NAME: the address of a global variable, in decimal.
game_global_address() {
    local program base offset
    program=$(realpath "$1")
    base=$(awk -v bin="$program" '$6 == bin { split($1, a, "-"); print a[1]; exit }' "/proc/$2/maps")
    offset=$(nm --defined-only "$program" | awk -v s="$3" '$3 == s { print $1; exit }')
    [ -n "$base" ] && [ -n "$offset" ] || fail "no address for $3 in $program"
    printf '%d' $((0x$base + 0x$offset))
}

# game_int32 PROGRAM PID NAME: the value of a 32-bit signed global.
game_int32() {
    local address
    address=$(game_global_address "$1" "$2" "$3")
    dd if="/proc/$2/mem" bs=4 count=1 iflag=skip_bytes skip="$address" 2>/dev/null \
        | od -An -td4 | tr -d ' '
}
