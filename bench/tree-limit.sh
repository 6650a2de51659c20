#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
#
# Times evaluate --tree and --dot on the trees that cost most to show, at the
# node limit and at half of it. Every node's evaluate walks its whole subtree,
# so a chain of n nodes costs about n * n / 2 calls, and its lines are indented
# as deep as it is long: a chain of negations is the worst, a sum of ones
# (half as deep) the next. The limit in show/include/expression-tree/show.h is
# set so that the worst of these stays well under a second. Output goes to
# /dev/null, and once through a pipe, whose reader then sets the pace.
#
#   bench/tree-limit.sh [RUNS]   (hyperfine runs a command, default 5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-dependencies bench

runs=${1:-5}
out=build/tree-limit
mkdir -p "$out"
cmake --preset default >/dev/null
cmake --build --preset default --target expression-tree_evaluate >/dev/null
evaluate=$PWD/build/default/evaluate/evaluate

limit=$(sed -nE "s/.*nodeLimit = ([0-9']+);.*/\1/p" show/include/expression-tree/show.h | tr -d "'")
half=$((limit / 2))
python3 - "$out" "$limit" "$half" <<'PY'
import sys
out, sizes = sys.argv[1], [int(n) for n in sys.argv[2:]]
for n in sizes:
    ones = n // 2  # a sum of k ones has 2k - 1 nodes
    shapes = {
        "negations": "-" * (n - 1) + "1",
        "left-sum": "+".join(["1"] * ones),
        "right-sum": "1+(" * (ones - 1) + "1" + ")" * (ones - 1),
    }
    for name, text in shapes.items():
        with open(f"{out}/{name}-{n}", "w") as f:
            f.write(text + "\n")
PY

cd "$out"
hyperfine --warmup 1 --runs "$runs" --export-markdown tree-limit.md \
    --command-name="--tree, $limit negations" "$evaluate --tree <negations-$limit" \
    --command-name="--dot, $limit negations" "$evaluate --dot <negations-$limit" \
    --command-name="--tree, sum of $half ones" "$evaluate --tree <left-sum-$limit" \
    --command-name="--tree, sum of $half ones, right-nested" "$evaluate --tree <right-sum-$limit" \
    --command-name="--tree, $half negations" "$evaluate --tree <negations-$half" \
    --command-name="--tree, $limit negations, through a pipe" "$evaluate --tree <negations-$limit | cat >/dev/null" \
    >/dev/null
cat tree-limit.md
echo "bytes of --tree for $limit negations: $("$evaluate" --tree <"negations-$limit" | wc -c)"
