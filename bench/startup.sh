#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
#
# Counts the instructions of one whole run of the program, start-up included,
# beside a C program that prints the same constant line: the floor for any
# program on this C library. Exact and repeatable (callgrind counts, not time).
# Fails when the default build costs more than 1.15 times the floor.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

limit=1.15
out=build/startup
mkdir -p "$out"

cat > "$out/floor.c" <<'C'
#include <stdio.h>
int main(void) { fputs("5 * (10 - 8) + (-(10 / 2)) = 5.\n", stdout); return 0; }
C
cc -O2 -o "$out/floor" "$out/floor.c"

cmake --preset default >/dev/null && cmake --build --preset default --target evaluate-sample >/dev/null
cmake --preset static >/dev/null && cmake --build --preset static --target evaluate-sample >/dev/null

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

floor=$(instructions "$out/floor")
default=$(instructions build/default/driver/evaluate-sample)
static=$(instructions build/static/driver/evaluate-sample)

report() { awk -v name="$1" -v n="$2" -v f="$floor" 'BEGIN { printf "%-34s %9d instructions  %5.3fx\n", name, n, n / f }'; }
report "C floor (cc -O2, shared libc)" "$floor"
report "evaluate-sample, default build" "$default"
report "evaluate-sample, static preset" "$static"

awk -v n="$default" -v f="$floor" -v limit="$limit" 'BEGIN { exit !(n / f <= limit) }' ||
    { echo "start-up: the default build costs more than ${limit}x the floor" >&2; exit 1; }
