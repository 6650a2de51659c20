#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
#
# Finds the tallest chain of each kind that the Release build evaluates on an
# 8 MiB stack, by bisection over runs of bench/depth_probe. Evaluation recurses
# once per level, so the answer is the stack size over one evaluate frame.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --preset default >/dev/null && cmake --build --preset default --target depth_probe >/dev/null
probe=build/default/bench/depth_probe

# In a command substitution, so that the shell does not report the crashes.
evaluates() { [[ $(ulimit -s 8192 && "$probe" "$1" "$2" 2>/dev/null) ]]; }

for kind in negation left-additions right-additions; do
    low=1 high=$((1 << 22)) # evaluates at low, not at high
    while ((high - low > 1)); do
        middle=$(((low + high) / 2))
        if evaluates "$kind" "$middle"; then low=$middle; else high=$middle; fi
    done
    printf '%-16s %9d levels (%d bytes of stack a level)\n' "$kind" "$low" $((8 * 1024 * 1024 / low))
done
