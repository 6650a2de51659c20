// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Writes code.js, the page's copy of each node class's evaluate, line by
// line, exactly as the node classes' source has it: taken from that file
// whenever the site is built, so that the page never shows other code.
// Usage: node extract-code.mjs expression.cpp code.js

import { readFile, writeFile } from 'node:fs/promises';

const [source, output] = process.argv.slice(2);
const name = source.split('/').pop();
const lines = (await readFile(source, 'utf8')).split(/\r?\n/u);

function fail(why) {
    console.error(`extract-code.mjs: ${source}: ${why}`);
    process.exit(1);
}

// A line's braces, outside comments and literals: how far it opens (+) or closes (-) the
// body, how many it opens, and whether a statement ends outside them, as a declaration does.
function braces(line, inComment) {
    let depth = 0;
    let opens = 0;
    let declared = false;
    let comment = inComment;
    for (let at = 0; at < line.length; at += 1) {
        const two = line.slice(at, at + 2);
        if (comment) {
            if (two === '*/') {
                comment = false;
                at += 1;
            }
        } else if (two === '//') {
            break;
        } else if (two === '/*') {
            comment = true;
            at += 1;
        } else if (line[at] === '"' || line[at] === "'") {
            const quote = line[at];
            for (at += 1; at < line.length && line[at] !== quote; at += line[at] === '\\' ? 2 : 1) {
                // inside the literal
            }
        } else if (line[at] === '{') {
            depth += 1;
            opens += 1;
        } else if (line[at] === '}') {
            depth -= 1;
        } else if (line[at] === ';' && depth === 0) {
            declared = true;
        }
    }
    return { depth, opens, declared, comment };
}

// A definition's head, wherever it is indented, and not in a comment.
const head = /^\s*(?!\/\/|\/\*|\*)\S.*?\b(\w+)::evaluate\(\)\s*const\b/u;

const code = {};
let inComment = false;
for (let at = 0; at < lines.length; at += 1) {
    const found = inComment ? null : head.exec(lines[at]);
    if (found === null) {
        inComment = braces(lines[at], inComment).comment;
        continue;
    }
    // The body runs from the head to the brace that closes its first one.
    let depth = 0;
    let opened = false;
    let end = at;
    for (; end < lines.length; end += 1) {
        const line = braces(lines[end], inComment);
        inComment = line.comment;
        if (!opened && line.declared) {
            break;
        }
        opened ||= line.opens > 0;
        depth += line.depth;
        if (opened && depth <= 0) {
            break;
        }
    }
    if (end === lines.length) {
        fail(`the body of ${found[1]}::evaluate from line ${at + 1} does not end`);
    }
    if (opened) {
        if (found[1] in code) {
            fail(`${found[1]}::evaluate is defined twice, at lines ${code[found[1]].first} and ${at + 1}`);
        }
        code[found[1]] = { first: at + 1, lines: lines.slice(at, end + 1) };
    }
    at = end;
}
if (Object.keys(code).length === 0) {
    fail('no evaluate found');
}
await writeFile(output, `// Each node class's evaluate, as ${name} has it from line FIRST on, a line an item.\n` +
    `export const code = ${JSON.stringify(code, null, 1)};\n`);
