#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The expression-tree developers
# SPDX-License-Identifier: MIT
"""Writes seeded random expressions, one a line, that evaluate, bc and python3 all read
alike: every literal, every intermediate value and every result fits in 32 bits, no
divisor is zero, and every division either is exact or has non-negative operands, so
that truncating and flooring quotients agree. No "--" appears (bc reads it as a decrement).

  bench/generate-expressions.py [--lines N] [--seed S] OUTPUT
"""

import argparse
import random

LOW, HIGH = -(2**31), 2**31 - 1
MAX_LENGTH = 80

# Binding strength: an operand weaker than its place needs parentheses.
SUM, PRODUCT, UNARY, ATOM = 0, 1, 2, 3
BINARY = {"+": SUM, "-": SUM, "*": PRODUCT, "/": PRODUCT}


class Rejected(Exception):
    """The expression leaves 32 bits or divides in a way the tools disagree on."""


def checked(value):
    if not LOW <= value <= HIGH:
        raise Rejected
    return value


def apply(operator, left, right):
    if operator == "+":
        return checked(left + right)
    if operator == "-":
        return checked(left - right)
    if operator == "*":
        return checked(left * right)
    if right == 0 or ((left < 0 or right < 0) and left % right != 0):
        raise Rejected
    return checked(abs(left) // abs(right) * (1 if (left < 0) == (right < 0) else -1))


class Writer:
    """Builds one random expression as text, computing its value as it goes."""

    def __init__(self, rng):
        self.rng = rng

    def literal(self, magnitude):
        return checked(self.rng.randrange(magnitude))

    def spaced(self, operator, right):
        if self.style == "tight":
            text = operator
        elif self.style == "spaced":
            text = f" {operator} "
        else:
            text = self.rng.choice([operator, f" {operator} ", f"{operator} "])
        if text.endswith("-") and right.startswith("-"):
            text += " "
        return text

    def operand(self, leaves, place):
        """Text, value and binding strength of a subexpression of LEAVES literals, fit for PLACE."""
        text, value, strength = self.subexpression(leaves)
        if strength < place or (self.rng.random() < self.extra_parentheses and strength != ATOM):
            text, strength = f"({text})", ATOM
        return text, value, strength

    def subexpression(self, leaves):
        rng = self.rng
        if leaves == 1:
            value = self.literal(self.magnitude())
            if rng.random() < self.negations:
                inner, inner_value, _ = self.operand(1, UNARY) if rng.random() < 0.3 else (str(value), value, ATOM)
                if rng.random() < 0.3:
                    inner = f"({inner})"
                separator = " " if inner.startswith("-") else ""
                return f"-{separator}{inner}", checked(-inner_value), UNARY
            return str(value), value, ATOM
        operator = rng.choice(self.operators)
        split = rng.randint(1, leaves - 1)
        strength = BINARY[operator]
        left, left_value, _ = self.operand(split, strength)
        right, right_value, _ = self.operand(leaves - split, strength + 1)
        value = apply(operator, left_value, right_value)
        if rng.random() < self.negations / 4:
            inner = f"({left}{self.spaced(operator, right)}{right})"
            return f"-{inner}", checked(-value), UNARY
        return f"{left}{self.spaced(operator, right)}{right}", value, strength

    def magnitude(self):
        roll = self.rng.random()
        if roll < self.small:
            return 10
        if roll < 0.85:
            return 1000
        if roll < 0.97:
            return 100_000
        return HIGH + 1

    def line(self):
        """One expression of a randomly chosen shape, or Rejected."""
        rng = self.rng
        shape = rng.choice(["sum", "product", "division", "nested", "negated", "mixed"])
        self.style = rng.choice(["tight", "spaced", "loose"])
        self.negations, self.extra_parentheses, self.small = 0.05, 0.05, 0.5
        leaves = rng.choice([1, 2, 2, 3, 3, 4, 5, 6, 8, 10, 12, 16])
        if shape == "sum":
            self.operators = ["+", "-"]
            self.small = 0.2
        elif shape == "product":
            self.operators = ["*", "*", "+"]
            self.small = 0.8
            leaves = min(leaves, 8)
        elif shape == "division":
            self.operators = ["/", "*", "+", "-"]
            leaves = min(leaves, 6)
        elif shape == "nested":
            self.operators = ["+", "-", "*", "/"]
            self.extra_parentheses = 0.5
        elif shape == "negated":
            self.operators = ["+", "-", "*"]
            self.negations = 0.5
        else:
            self.operators = ["+", "-", "*", "/"]
            self.negations, self.extra_parentheses = 0.15, 0.15
        text, _, _ = self.subexpression(leaves)
        if len(text) > MAX_LENGTH:
            raise Rejected
        return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20261220)
    parser.add_argument("output")
    arguments = parser.parse_args()

    writer = Writer(random.Random(arguments.seed))
    with open(arguments.output, "w", encoding="ascii", newline="\n") as output:
        written = 0
        while written < arguments.lines:
            try:
                output.write(writer.line() + "\n")
                written += 1
            except Rejected:
                pass


if __name__ == "__main__":
    main()
