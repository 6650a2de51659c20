// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Trees of every shape the browser's stack may hold differently, each as a
// text of a given height: for the page's test and bench/web-height.mjs.

const operators = ['+', '-', '*', '/'];

// A tree HEIGHT levels high, each level's text around the one below it: LEVEL(at) is [before, after].
function nested(height, level) {
    const levels = Array.from({ length: height - 1 }, (_, at) => level(at + 1));
    return `${levels.map(([before]) => before).reverse().join('')}1${levels.map(([, after]) => after).join('')}`;
}

export const shapes = {
    'sum leaning left': (height) => Array(height).fill('1').join(' + '),
    'sum leaning right': (height) => nested(height, () => ['1 + (', ')']),
    'four operators by turns, leaning left': (height) => nested(height, (at) => ['(', `) ${operators[at % 4]} 1`]),
    'four operators by turns, leaning right': (height) => nested(height, (at) => [`1 ${operators[at % 4]} (`, ')']),
    'left and right by turns': (height) => nested(height, (at) => (at % 2 ? ['(', ') + 1'] : ['1 - (', ')'])),
    'negations and sums by turns': (height) => nested(height, (at) => (at % 2 ? ['-(', ')'] : ['1 + (', ')'])),
    'negations and products by turns': (height) => nested(height, (at) => (at % 2 ? ['-(', ')'] : ['(', ') * 1'])),
    negations: (height) => nested(height, () => ['-', '']),
};
