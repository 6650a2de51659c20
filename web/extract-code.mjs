// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Writes code.js, the page's copy of each node class's evaluate, line by
// line, exactly as the node classes' source has it: taken from that file
// whenever the site is built, so that the page never shows other code.
// Usage: node extract-code.mjs expression.cpp code.js

import { readFile, writeFile } from 'node:fs/promises';

const [source, output] = process.argv.slice(2);
const lines = (await readFile(source, 'utf8')).split('\n');
const code = {};
for (let at = 0; at < lines.length; at += 1) {
    const head = /^\S.*\b(\w+)::evaluate\(\) const\b/u.exec(lines[at]);
    if (head === null) {
        continue;
    }
    // A definition on one line, or one whose body ends at the first closing brace in column 0.
    let end = at;
    if (!lines[at].trimEnd().endsWith('}')) {
        while (end < lines.length && lines[end] !== '}') {
            end += 1;
        }
    }
    code[head[1]] = { first: at + 1, lines: lines.slice(at, end + 1) };
}
if (Object.keys(code).length === 0) {
    console.error(`extract-code.mjs: no evaluate found in ${source}`);
    process.exit(1);
}
await writeFile(output, `// Each node class's evaluate, as ${source.split('/').pop()} has it from line FIRST on, a line an item.\n` +
    `export const code = ${JSON.stringify(code, null, 1)};\n`);
