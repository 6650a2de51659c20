#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
#
# The program's whole job is one run, so its start-up is its performance. This
# counts the instructions of one whole run (callgrind: exact and repeatable)
# of the default build and of the dynamic preset, which links everything shared,
# beside a C program that prints the same line, the floor for a program on
# this C library; then it times the three with hyperfine. Everything runs in
# an empty environment, whose size alone moves the counts by thousands.
#
# Fails when the default build costs more than 0.60 times the floor's
# instructions. Wall times are reported, never checked: they depend on the load.
#
#   bench/startup.sh [RUNS]   (hyperfine runs per program, default 1000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-dependencies bench

limit=0.60
runs=${1:-1000}
out=build/startup
mkdir -p "$out"

cat >"$out/floor.c" <<'C'
#include <stdio.h>
int main(void) { fputs("5 * (10 - 8) + (-(10 / 2)) = 5.\n", stdout); return 0; }
C
cc -O2 -o "$out/floor" "$out/floor.c"

for preset in default dynamic; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target expression-tree_evaluate-sample >/dev/null
done

floor=$out/floor
default=build/default/driver/evaluate-sample
dynamic=build/dynamic/driver/evaluate-sample

instructions() {
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

floor_count=$(instructions "$floor")
default_count=$(instructions "$default")
dynamic_count=$(instructions "$dynamic")

echo "instructions of one whole run (callgrind, env -i):"
report() { awk -v name="$1" -v n="$2" -v f="$floor_count" 'BEGIN { printf "  %-52s %9d  %5.3fx\n", name, n, n / f }'; }
report "C floor (cc -O2, shared C library)" "$floor_count"
report "evaluate-sample, default build (static PIE)" "$default_count"
report "evaluate-sample, dynamic preset (all shared)" "$dynamic_count"

echo "wall time of one whole run (hyperfine, $runs runs each, env -i):"
# hyperfine warns of outliers on any busy machine; its warnings show only if it fails.
env -i "$(command -v hyperfine)" --shell=none --style=none --warmup 100 --runs "$runs" \
    --export-csv "$out/times.csv" \
    -n "C floor" "$floor" -n "default build" "$default" -n "dynamic preset" "$dynamic" \
    >/dev/null 2>"$out/hyperfine.log" || { cat "$out/hyperfine.log" >&2; exit 1; }
awk -F, 'NR == 1 { next }
    { name[NR] = $1; mean[NR] = $2; sd[NR] = $3 }
    END { for (i = 2; i <= NR; i++)
              printf "  %-52s %7.1f us ± %5.1f  %5.2fx\n", name[i], mean[i] * 1e6, sd[i] * 1e6, mean[i] / mean[2] }' \
    "$out/times.csv"

awk -v n="$default_count" -v f="$floor_count" -v limit="$limit" 'BEGIN { exit !(n / f <= limit) }' ||
    { echo "start-up: the default build costs more than ${limit}x the floor's instructions" >&2; exit 1; }
echo "start-up: the default build is within ${limit}x the floor's instructions"
