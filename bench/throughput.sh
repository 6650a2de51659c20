#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
#
# Throughput of the evaluate command against what a user would otherwise feed
# the same lines to: bc, and python3 printing eval of each line. Every division
# in the file is exact or has non-negative operands, where truncation and
# flooring agree, so the python3 command evaluates each line with "/" replaced
# by "//", Python's integer division; bc without -l truncates. The lines are
# bench/generate-expressions.py's, seeded, 1,000,000 by default.
#
# Before timing, all three must print the same bytes. Then one hyperfine run
# times the three, all pinned to one core, and the script prints each one's
# MB/s and lines/s (from hyperfine's mean), the spread of its runs, and
# evaluate's throughput over the others'. The goal is GOAL times bc's, and
# STRETCH the stretch; the run fails only under MIN_RATIO times, about two
# thirds of what HACKING.md records, a guard against a regression.
#
# Then it measures evaluate's peak resident memory (/usr/bin/time -v) on one
# line holding a flat sum of 10,000,000 ones, 19,999,999 nodes, and fails when
# it is MAX_BYTES_PER_NODE or more a node (HACKING.md records 37.7) or the sum
# is wrong; and counts evaluate's instructions and mispredicted branches over
# the lines with callgrind, printing the functions that cost the most.
#
# Given a second evaluate binary, BEFORE, the same run times it too, after
# checking that it prints the same bytes, and prints the throughput of this
# build over BEFORE's: the change measured side by side, not against a figure
# from another day. Then, for 1, 2, 4 and 8 jobs (as many as there are cores),
# one hyperfine run pinned to that many cores times this build with -j N, the
# same binary again, whose ratio to the first is the noise of the measurement,
# and BEFORE with -j N (or as it is, one job, if it has no -j), and prints each
# one's ratio to BEFORE's time.
#
#   bench/throughput.sh [LINES] [BEFORE]   (LINES default 1000000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

goal=12
stretch=15
min_ratio=4.2
max_bytes_per_node=40
lines=${1:-1000000}
before=${2:-}
seed=20261220
terms=10000000

tools/install-dependencies build bc hyperfine time python3 util-linux valgrind
python=/usr/bin/python3 # Debian's, whatever else is on the PATH

build=build/bench
out=build/throughput
mkdir -p "$out"
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" -j8 --target expression-tree_evaluate >/dev/null
evaluate=$build/evaluate/evaluate

# Regenerated only when missing or older than its generator: it takes half a minute.
input=$out/expressions-$seed-$lines.txt
if [[ ! -s $input || bench/generate-expressions.py -nt $input ]]; then
    "$python" bench/generate-expressions.py --lines "$lines" --seed "$seed" "$input.tmp"
    mv "$input.tmp" "$input"
fi
bytes=$(stat -c %s "$input")

python_script='import sys
for line in sys.stdin: print(eval(line.replace("/", "//")))'
# bc breaks lines longer than BC_LINE_LENGTH; no value here is that long, and the comparison would show it.
"$evaluate" -j 1 <"$input" >"$out/evaluate.out"
"$evaluate" -j 4 <"$input" >"$out/evaluate-4.out"
bc <"$input" >"$out/bc.out"
"$python" -c "$python_script" <"$input" >"$out/python3.out"
peers=(bc python3 evaluate-4)
if [[ -n $before ]]; then
    "$before" <"$input" >"$out/before.out"
    peers+=(before)
fi
for peer in "${peers[@]}"; do
    cmp "$out/evaluate.out" "$out/$peer.out" ||
        { echo "throughput: evaluate and $peer print different values for $input" >&2 && exit 1; }
done
echo "throughput: evaluate and ${peers[*]} print the same $lines values ($bytes bytes of input)"

# One core, the last, for hyperfine and everything it runs. hyperfine runs each
# command for at least 3 seconds and 5 times, after one warm-up run.
core=$(($(nproc) - 1))
compared=()
[[ -z $before ]] || compared=(-n before "$before <$input")
taskset -c "$core" hyperfine --warmup 1 --min-runs 5 --style basic --export-json "$out/hyperfine.json" \
    -n evaluate "$evaluate -j 1 <$input" "${compared[@]}" \
    -n bc "bc <$input" \
    -n python3 "$python -c '$python_script' <$input" >"$out/hyperfine.log" 2>&1 ||
    { cat "$out/hyperfine.log" >&2 && exit 1; }

# A shortfall fails the script at its end, after every figure is out.
failed=0
"$python" - "$out/hyperfine.json" "$bytes" "$lines" "$min_ratio" "$core" "$goal" "$stretch" <<'PYTHON' || failed=1
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size, lines, minimum, core = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
goal, stretch = float(sys.argv[6]), float(sys.argv[7])
print(f"throughput on core {core}, {size / 1e6:.1f} MB in {lines} lines:")
print(f"  {'tool':<9} {'runs':>4} {'mean s':>8} {'MB/s':>8} {'lines/s':>11} {'stddev':>7} {'min-max':>15}")
for name, r in results.items():
    mean = r["mean"]
    print(f"  {name:<9} {len(r['times']):>4} {mean:>8.3f} {size / mean / 1e6:>8.2f} {lines / mean:>11.0f}"
          f" {r['stddev'] / mean:>7.1%} {(r['min'] - mean) / mean:>+7.1%}/{(r['max'] - mean) / mean:+.1%}")
ours = results["evaluate"]["mean"]
for peer in ("bc", "python3"):
    print(f"  evaluate / {peer}: {results[peer]['mean'] / ours:.1f} times the throughput")
if "before" in results:
    before = results["before"]
    print(f"  evaluate / before: {before['mean'] / ours:.2f} times the throughput of the build before")
ratio = results["bc"]["mean"] / ours
verdict = "passes" if ratio >= minimum else "fails"
reached = "; the goal is met" if ratio >= goal else ""
reached = "; the stretch goal is met" if ratio >= stretch else reached
message = (f"throughput: evaluate has {ratio:.1f} times bc's throughput on one core: {verdict}"
           f" (at least {minimum:g} required; goal {goal:g}, stretch {stretch:g}){reached}")
if ratio < minimum:
    sys.exit(message)
print(message)
PYTHON

# Jobs across cores: each count pinned to that many of the last cores, with this build twice for the noise.
if [[ -n $before ]]; then
    rm -f "$out"/jobs-*.json
    before_jobs=()
    "$before" -j 1 1 >/dev/null 2>&1 && before_jobs=(-j)
    for jobs in 1 2 4 8; do
        ((jobs <= $(nproc))) || break
        cores=$(($(nproc) - jobs))-$(($(nproc) - 1))
        taskset -c "$cores" hyperfine --warmup 1 --min-runs 5 --style basic --export-json "$out/jobs-$jobs.json" \
            -n evaluate "$evaluate -j $jobs <$input" -n again "$evaluate -j $jobs <$input" \
            -n before "$before ${before_jobs[*]:+-j $jobs} <$input" >"$out/jobs-$jobs.log" 2>&1 ||
            { cat "$out/jobs-$jobs.log" >&2 && exit 1; }
    done
    "$python" - "$out" "$lines" <<'PYTHON'
import json, os, sys
out, lines = sys.argv[1], int(sys.argv[2])
print(f"jobs across cores, each pinned to that many cores ({lines} lines; ratio: before's time over this one's):")
print(f"  {'jobs':>4} {'evaluate s':>10} {'again s':>8} {'before s':>9} {'ratio':>6} {'again':>6}  (again: the same binary's ratio, the noise)")
for jobs in (1, 2, 4, 8):
    name = os.path.join(out, f"jobs-{jobs}.json")
    if not os.path.exists(name):
        break
    results = {r["command"]: r["mean"] for r in json.load(open(name))["results"]}
    ours, again, before = results["evaluate"], results["again"], results["before"]
    print(f"  {jobs:>4} {ours:>10.3f} {again:>8.3f} {before:>9.3f} {before / ours:>6.2f} {before / again:>6.2f}")
PYTHON
fi

# Peak memory: one line, a flat sum of TERMS ones, TERMS - 1 additions over TERMS constants.
sum=$out/flat-sum-$terms.txt
[[ -s $sum ]] || "$python" -c "import sys; sys.stdout.write('1+' * ($terms - 1) + '1\n')" >"$sum"
nodes=$((2 * terms - 1))
/usr/bin/time -v -o "$out/flat-sum.time" "$evaluate" -j 8 <"$sum" >"$out/flat-sum.out"
[[ $(cat "$out/flat-sum.out") == "$terms" ]] ||
    { echo "throughput: the flat sum of $terms ones gives $(head -c 100 "$out/flat-sum.out")" >&2 && failed=1; }
awk -v nodes="$nodes" -v limit="$max_bytes_per_node" -v size="$(stat -c %s "$sum")" '
    /Maximum resident set size/ { kib = $NF }
    END {
        perNode = kib * 1024 / nodes
        printf "peak memory on a flat sum of %d nodes (%d bytes of input): %.1f MB, %.1f bytes a node\n",
               nodes, size, kib * 1024 / 1e6, perNode
        if (perNode >= limit) {
            printf "throughput: %.1f bytes a node, not under %d\n", perNode, limit > "/dev/stderr"
            exit 1
        }
    }' "$out/flat-sum.time" || failed=1

# Instructions and mispredicted branches (callgrind's model of a predictor) by
# kind of work, from the functions' names: what the parser inlines counts as
# parsing. On random lines the mispredictions cost as much time as the instructions.
valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file="$out/callgrind.out" "$evaluate" -j 1 <"$input" \
    >/dev/null 2>"$out/callgrind.log"
callgrind_annotate --inclusive=yes --show=Ir "$out/callgrind.out" >"$out/profile-inclusive.txt"
callgrind_annotate --threshold=100 --show-percs=no --show=Ir,Bcm,Bim "$out/callgrind.out" >"$out/profile-self.txt"
echo "evaluate over the $lines lines (callgrind; $out/profile-*.txt has every function):"
sed -n '/file:function/,$p' "$out/profile-self.txt" | awk -v lines="$lines" '
    $1 ~ /^[0-9,]+$/ {
        for (i = 1; i <= 3; i++) { gsub(/,/, "", $i); if ($i == ".") $i = 0 }
        if (/::evaluate\(\) const/) kind = "evaluation: the nodes'"'"' evaluate"
        else if (/~/) kind = "destruction: the nodes'"'"' and the tree'"'"'s destructors"
        else if (/malloc|free|operator new|operator delete|_int_|alloc_perturb|arena_|unlink_chunk/)
            kind = "allocation: malloc, free, new, delete"
        else if (/Exp::[A-Za-z]+Exp\(/) kind = "construction: the nodes'"'"' constructors"
        else if (/expression_tree::/) kind = "parsing: the parser library, less the above"
        else kind = "the rest: reading, splitting lines, formatting, writing"
        instructions[kind] += $1; missed[kind] += $2 + $3; total += $1; totalMissed += $2 + $3
    }
    END {
        printf "  %-6s %12s %14s  %s\n", "share", "instructions", "mispredicted", "kind of work"
        printf "  %-6s %12s %14s\n", "", "a line", "a line"
        for (kind in instructions)
            printf "  %5.1f%% %12.0f %14.1f  %s\n", 100 * instructions[kind] / total, instructions[kind] / lines,
                   missed[kind] / lines, kind | "sort -rn"
        close("sort -rn")
        printf "  100.0%% %12.0f %14.1f  all\n", total / lines, totalMissed / lines
    }'
if [[ -n $before ]]; then
    valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file="$out/callgrind-before.out" "$before" <"$input" \
        >/dev/null 2>"$out/callgrind-before.log"
    for build in evaluate before; do
        log=$out/callgrind.log
        [[ $build == evaluate ]] || log=$out/callgrind-before.log
        # "Collected : Ir Bc Bcm Bi Bim"
        awk -v lines="$lines" -v build="$build" '/Collected/ {
            printf "  %-8s %6.0f instructions and %4.1f mispredicted branches a line\n", build, $4 / lines, ($6 + $8) / lines
        }' "$log"
    done
fi
echo "  the costliest functions, with callees:"
grep -A 12 -m 1 'file:function' "$out/profile-inclusive.txt" | tail -n +3
exit "$failed"
