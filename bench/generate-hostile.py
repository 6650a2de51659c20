#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
"""Writes seeded lines of every kind evaluate meets, for comparing two runs of
it byte for byte: valid expressions, every kind of refusal, blank lines,
carriage returns, tabs, NUL and high bytes, the least value, leading zeros,
lines too wide to show, tall nests of parentheses and negations, and a last
line without a newline.

  bench/generate-hostile.py [--lines N] [--seed S] OUTPUT
"""

import argparse
import random


def expression(rng, depth=0):
    if depth > 4 or rng.random() < 0.3:
        return str(rng.choice([0, 1, 7, 42, 65535, 2147483647, rng.randrange(1000)]))
    kind = rng.random()
    if kind < 0.15:
        return "-" + expression(rng, depth + 1)
    if kind < 0.3:
        return "(" + expression(rng, depth + 1) + ")"
    blank = rng.choice(["", "", " ", "\t", "  "])
    return expression(rng, depth + 1) + blank + rng.choice("+-*/") + blank + expression(rng, depth + 1)


def hostile(rng):
    kind = rng.randrange(20)
    valid = expression(rng)
    if kind < 6:
        return valid
    if kind == 6:
        return rng.choice(["", " ", "\t \t"])
    if kind == 7:
        return valid + "\r"
    if kind == 8:
        spot = rng.randrange(len(valid) + 1)
        return valid[:spot] + rng.choice(["x", "\0", "\x7f", "\xc3\xa9", "$", "%", "0x1"]) + valid[spot:]
    if kind == 9:
        return rng.choice(["-2147483648", "2147483648", "-(2147483648)", "--2147483648", "99999999999", "007", "0"])
    if kind == 10:
        return valid + rng.choice(["+", "(", ")", " 1", "*"])
    if kind == 11:
        return rng.choice(["(", ")", "((1)", "1))", "()", "-", "*1"]) + valid
    if kind == 12:
        return " + ".join([valid] * rng.randrange(10, 40))
    if kind == 13:
        depth = rng.randrange(10, 5000 if rng.random() < 0.001 else 100)
        return "(" * depth + valid + ")" * depth
    if kind == 14:
        return "-" * rng.randrange(10, 3000 if rng.random() < 0.001 else 60) + "1"
    if kind == 15:
        return valid + " / 0"
    if kind == 16:
        return "1" + "+1" * rng.randrange(60, 200)
    if kind == 17:
        return "2147483647 * 2147483647 + " + valid
    if kind == 18:
        return "-" + "(" * 3 + valid + ")" * 2
    return "\t" + valid + " \t"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=200_000)
    parser.add_argument("--seed", type=int, default=20261220)
    parser.add_argument("output")
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    with open(arguments.output, "w", encoding="latin-1", newline="") as out:
        lines = [hostile(rng) for _ in range(arguments.lines)]
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
