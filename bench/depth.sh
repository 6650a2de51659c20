#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
#
# Finds, for each build kind and each kind of chain, the tallest chain that
# evaluates on an 8 MiB main-thread stack, by bisection over runs of
# bench/depth_probe; and, in the default build, on a thread with a 2 MiB stack.
# Evaluation recurses once per level, so the answer is the stack over one
# evaluate frame. The smallest figure on the 8 MiB main thread over every build
# and chain is the tallest tree that evaluates in all of them: a default height
# limit must stay below it with a margin, since the figures move by a few
# hundred levels from run to run with where the stack starts.
#
# A level is one operator: a chain of LENGTH levels is a tree LENGTH + 1 nodes high.
#
# Builds: default (g++ Release), debug (g++ -O0), sanitize (clang ASan+UBSan,
# with the options of the test preset), tsan (clang ThreadSanitizer), and
# thread (the default build, evaluating on a 2 MiB pthread).
#
# ThreadSanitizer keeps a call stack of its own, 65,536 entries a thread
# (kShadowStackSize in LLVM 14's runtime), and writes past its end unchecked:
# a deeper evaluation crashes or silently corrupts memory depending on what is
# mapped after it, so the search under tsan stops there. Its frames are
# measured on a 1 MiB main stack as well, where the machine stack binds first.
#
#   bench/depth.sh [BUILD...]   (default: default debug sanitize tsan thread)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-dependencies test clang libclang-rt-14-dev
[[ $# -eq 0 ]] && set -- default debug sanitize tsan thread

tsan_calls=65536
kinds=(negation left-additions right-additions left-subtractions right-subtractions
    left-multiplications right-multiplications left-divisions right-divisions)

# The presets turn the benchmarks off in the sanitizer builds; the probe is built there all the same.
configure() {
    case $1 in
    default | thread) cmake --preset default -B build/depth-default ;;
    debug) cmake --preset default -B build/depth-debug -DCMAKE_BUILD_TYPE=Debug ;;
    sanitize | tsan) cmake --preset "$1" -B "build/depth-$1" -DEXPRESSION_BUILD_BENCHMARKS=ON ;;
    *) echo "depth.sh: unknown build $1" >&2 && return 1 ;;
    esac
}
directory() { case $1 in thread) echo build/depth-default ;; *) echo "build/depth-$1" ;; esac; }
# What each build measures: "WHERE KiB" a line, WHERE main or thread.
stacks() { case $1 in thread) echo thread 2048 ;; tsan) printf '%s\n' 'main 8192' 'main 1024' ;; *) echo main 8192 ;; esac; }

# In a command substitution, so that the shell does not report the crashes; no
# core files, which abort_on_error would otherwise leave.
evaluates() { # BUILD WHERE KIB KIND LENGTH
    local probe options=() main=8192
    probe=$(directory "$1")/bench/depth_probe
    if [[ $2 == thread ]]; then options=(--thread-stack=$(($3 * 1024))); else main=$3; fi
    [[ $(
        ulimit -c 0 && ulimit -s "$main"
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
            TSAN_OPTIONS=halt_on_error=1 "$probe" "${options[@]}" "$4" "$5" 2>/dev/null
    ) ]]
}

tallest() { # BUILD WHERE KIB KIND: evaluates at low, not at high
    local low=1 high=$((1 << 22)) middle
    [[ $1 == tsan ]] && high=$((tsan_calls - 1)) # main and the constant take the rest
    if ! evaluates "$@" "$low" || { [[ $1 != tsan ]] && evaluates "$@" "$high"; }; then
        echo "depth.sh: $*: no bound between $low and $high" >&2
        return 1
    fi
    while ((high - low > 1)); do
        middle=$(((low + high) / 2))
        if evaluates "$@" "$middle"; then low=$middle; else high=$middle; fi
    done
    echo "$low"
}

for build in "$@"; do
    configure "$build" >/dev/null
    cmake --build "$(directory "$build")" -j8 --target depth_probe >/dev/null
done

results=build/depth-results.txt
: >"$results"
printf '%-9s %-14s %-22s %9s %14s\n' build stack chain tallest "bytes a level"
for build in "$@"; do
    while read -r where kib; do
        for kind in "${kinds[@]}"; do
            levels=$(tallest "$build" "$where" "$kib" "$kind")
            bytes=$(awk -v s="$((kib * 1024))" -v n="$levels" 'BEGIN { printf "%.1f", s / n }')
            [[ $build == tsan ]] && ((levels >= tsan_calls - 2)) && bytes="(tsan's calls)"
            printf '%-9s %-14s %-22s %9d %14s\n' "$build" "$where, $((kib / 1024)) MiB" "$kind" "$levels" "$bytes"
            [[ $where == main && $kib == 8192 ]] && echo "$levels $build $kind $bytes" >>"$results"
        done
    done < <(stacks "$build")
done
if [[ -s $results ]]; then
    read -r levels build kind _ < <(sort -n "$results" | head -n 1)
    echo "smallest on an 8 MiB main stack: $levels levels ($build build, $kind)"
    if read -r levels build kind _ < <(grep -v "tsan's calls" "$results" | sort -n | head -n 1); then
        echo "smallest where the machine stack binds: $levels levels ($build build, $kind)"
    fi
fi
