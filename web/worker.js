// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The page's worker: parses, evaluates and lays out off the main thread, so
// that a keystroke never waits for a large tree. The page sends it one text at
// a time and drops answers that a newer text has made stale.

import { hierarchy, tree as tidyTree } from './d3-hierarchy.js';
import loadExpressionTree from './expression-tree.js';
import { box, exportPng, exportSvg, fillName } from './drawing.js';

// The module's own fetch would abort with the toolchain's words; this one can say what failed.
async function instantiate(imports) {
    let response;
    try {
        response = await fetch(new URL('expression-tree.wasm', import.meta.url));
    } catch {
        throw new Error('missing');
    }
    if (!response.ok) {
        throw new Error('missing');
    }
    try {
        return await WebAssembly.instantiate(await response.arrayBuffer(), imports);
    } catch {
        throw new Error('broken');
    }
}

const sentences = {
    missing: 'The parser, expression-tree.wasm, could not be loaded from this site: reload the page, and if that fails, rebuild the site (cmake --workflow --preset web).',
    broken: 'The parser, expression-tree.wasm, is damaged and cannot run in this browser: rebuild the site (cmake --workflow --preset web) and reload the page.',
};

let engine;
try {
    // The module waits for ever for an instance that never comes: the load ends with its failure instead.
    let fail;
    const failed = new Promise((_, reject) => {
        fail = reject;
    });
    engine = await Promise.race([
        loadExpressionTree({
            instantiateWasm(imports, done) {
                instantiate(imports).then(({ instance, module }) => done(instance, module), fail);
                return {};
            },
        }),
        failed,
    ]);
} catch (error) {
    engine = null;
    postMessage({ kind: 'failed', sentence: sentences[error.message] ?? sentences.broken });
}
const names = engine?.names();

// The nodes' evaluate recurses once a level on the browser's own stack: a
// worker's holds about 7,900 levels of the module's first, quick compilation
// of the binary nodes (more of negations), and more of the optimised code the
// browser makes of a function once it has run a while (millions of calls),
// but only for the shapes that code has run on: optimised for one shape alone,
// it can take more of the stack than the first compilation on another. Trees
// of every shape, evaluated in the idle time after loading, get the optimised
// code ready for a tall tree of any; one met before is tried again as they run.
const operators = [' + ', ' - ', ' * ', ' / '];
const warmHeight = 2000;
// A tree WARMHEIGHT levels high, each level's text around the one below it: LEVEL(at) is [before, after].
function nested(level) {
    const before = [];
    const after = [];
    for (let at = 1; at < warmHeight; at += 1) {
        const [opening, closing] = level(at);
        before.push(opening);
        after.push(closing);
    }
    return `${before.reverse().join('')}1${after.join('')}`;
}
const warmUps = [
    `${'-'.repeat(warmHeight - 1)}1`,
    // Chains of each operator, leaning left (1 + 1 + 1) and right (1 + (1 + (1))).
    ...operators.map((operator) => Array(warmHeight).fill('1').join(operator)),
    ...operators.map((operator) => nested(() => [`1${operator}(`, ')'])),
    // The four operators by turns, leaning left and right, and a chain that turns left and right by turns.
    nested((at) => ['(', `)${operators[at % 4]}1`]),
    nested((at) => [`1${operators[at % 4]}(`, ')']),
    nested((at) => (at % 2 === 0 ? ['(', ') + 1'] : ['1 - (', ')'])),
];
// Every tree up to this height is taken, whatever its shape, on a fresh page too (measured in Chromium 156,
// with a margin); taller ones of some shapes, up to the height limit (see HACKING.md).
const everyHeight = 6000;
let warmed = 0;
const warmedWhole = 3 * warmUps.length;
function warmUp() {
    engine.describe(warmUps[warmed % warmUps.length]);
    warmed += 1;
}
function warmInIdle() {
    if (warmed < warmedWhole) {
        warmUp();
        setTimeout(warmInIdle, 0);
    }
}
const pause = (milliseconds) => new Promise((resolve) => {
    setTimeout(resolve, milliseconds);
});

// A tree too high for the code the browser has now is tried again after each warm-up still to run:
// once they have all run, the code is what it will be.
async function describeTall(text) {
    for (;;) {
        try {
            return engine.describe(text);
        } catch (error) {
            if (!(error instanceof RangeError) || warmed >= warmedWhole) {
                throw error;
            }
        }
        warmUp();
        await pause(10);
    }
}

// The parser counts in bytes of UTF-8, the page in UTF-16 code units; a tree's
// text is all ASCII, a refusal's need not be.
function characterIndex(text, byteOffset) {
    const bytes = new TextEncoder().encode(text);
    return new TextDecoder().decode(bytes.subarray(0, byteOffset)).length;
}

// Lines of the text tree a block: the page lays out only the blocks in view.
const linesPerBlock = 200;

function textBlocks(text) {
    const blocks = [];
    let start = 0;
    while (start < text.length) {
        let end = start;
        let widest = 0;
        let lines = 0;
        while (end < text.length && lines < linesPerBlock) {
            const newline = text.indexOf('\n', end);
            const next = newline === -1 ? text.length : newline + 1;
            widest = Math.max(widest, next - end);
            end = next;
            lines += 1;
        }
        blocks.push({ text: text.slice(start, end), lines, widest });
        start = end;
    }
    return blocks;
}

// The tidy tree of d3-hierarchy over the pre-order nodes, and each node's box.
function layOut(answer) {
    const { count, parents } = answer;
    const records = Array.from({ length: count }, (_, index) => ({ index, children: [] }));
    for (let index = 1; index < count; index += 1) {
        records[parents[index]].children.push(records[index]);
    }
    const lines = answer.marks.some((mark) => names.marks[mark].words !== '') ? 3 : 2;
    const height = lines * box.line + 2 * box.padding;
    const x = new Float64Array(count);
    const y = new Float64Array(count);
    tidyTree()
        .nodeSize([box.width + box.across, height + box.down])
        .separation(() => 1)(hierarchy(records[0]))
        .each((placed) => {
            x[placed.data.index] = placed.x;
            y[placed.data.index] = placed.y;
        });
    let left = Infinity;
    let right = -Infinity;
    let bottom = 0;
    for (let index = 0; index < count; index += 1) {
        left = Math.min(left, x[index]);
        right = Math.max(right, x[index]);
        bottom = Math.max(bottom, y[index]);
    }
    return {
        x,
        y,
        lines,
        height,
        bounds: { left: left - box.width / 2, right: right + box.width / 2, top: 0, bottom: bottom + height },
    };
}

// The edges, and the boxes by kind of fill, each as one path: what the page
// draws of every node, whatever is in view.
function paths(answer, layout) {
    const { x, y, height } = layout;
    const edges = [];
    const boxes = {};
    for (let index = 0; index < answer.count; index += 1) {
        const left = x[index] - box.width / 2;
        const fill = fillName(names, answer.kinds[index], answer.marks[index]);
        (boxes[fill] ??= []).push(`M${left},${y[index]}h${box.width}v${height}h${-box.width}z`);
        if (index > 0) {
            const from = answer.parents[index];
            const startY = y[from] + height;
            const middle = (startY + y[index]) / 2;
            edges.push(`M${x[from]},${startY}C${x[from]},${middle} ${x[index]},${middle} ${x[index]},${y[index]}`);
        }
    }
    return {
        edges: edges.join(''),
        boxes: Object.fromEntries(Object.entries(boxes).map(([fill, list]) => [fill, list.join('')])),
    };
}

// Elements a batch: the page adds each batch in a task of its own.
const nodesPerBatch = 1500;

// Every node's element, in pre-order, as markup: the page's contract for tests and tools.
function nodeMarkup(answer) {
    const batches = [];
    let batch = '';
    for (let index = 0; index < answer.count; index += 1) {
        const mark = names.marks[answer.marks[index]].name;
        batch +=
            `<g class="node" data-kind="${names.kinds[answer.kinds[index]].name}" data-value="${answer.values[index]}"` +
            ` data-span="${answer.begins[index]} ${answer.ends[index]}"${mark ? ` data-mark="${mark}"` : ''}></g>`;
        if ((index + 1) % nodesPerBatch === 0) {
            batches.push(batch);
            batch = '';
        }
    }
    if (batch !== '') {
        batches.push(batch);
    }
    return batches;
}

async function describe(text) {
    const answer = await describeTall(text);
    if (answer.error) {
        const { offset, message } = answer.error;
        return { error: { at: offset === null ? null : characterIndex(text, offset), message } };
    }
    if (answer.tooLarge) {
        return { value: answer.value, tooLarge: answer.tooLarge };
    }
    const layout = layOut(answer);
    const shown = {
        firsts: answer.firsts,
        seconds: answer.seconds,
        text,
        value: answer.value,
        count: answer.count,
        kinds: answer.kinds,
        values: answer.values,
        marks: answer.marks,
        roles: answer.roles,
        depths: answer.depths,
        parents: answer.parents,
        begins: answer.begins,
        ends: answer.ends,
        layout,
        paths: paths(answer, layout),
        markup: nodeMarkup(answer),
        blocks: textBlocks(answer.text),
    };
    const transfer = [shown.firsts, shown.seconds, shown.kinds, shown.values, shown.marks, shown.roles, shown.depths, shown.parents, shown.begins,
        shown.ends, layout.x, layout.y].map((array) => array.buffer);
    return [shown, transfer];
}

async function exported(format, text) {
    switch (format) {
    case 'dot': {
        // Empty where evaluate --dot prints nothing: no tree to save.
        const dot = engine.dot(text);
        return dot === '' ? null : new Blob([dot], { type: 'text/vnd.graphviz' });
    }
    case 'json':
        return new Blob([engine.json(text)], { type: 'application/json' });
    default: {
        const answer = await describeTall(text);
        if (answer.error || answer.tooLarge) {
            return null;
        }
        const layout = layOut(answer);
        return format === 'svg' ? new Blob([exportSvg(answer, layout, names)], { type: 'image/svg+xml' }) : exportPng(answer, layout, names);
    }
    }
}

onmessage = async ({ data }) => {
    if (engine === null) {
        return;
    }
    try {
        if (data.kind === 'describe') {
            const described = await describe(data.text);
            const [answer, transfer] = Array.isArray(described) ? described : [described, []];
            postMessage({ kind: 'described', id: data.id, answer }, transfer);
        } else if (data.kind === 'export') {
            postMessage({ kind: 'exported', id: data.id, format: data.format, blob: await exported(data.format, data.text) });
        }
    } catch (error) {
        // Memory the module could not grow into, or a tree taller than the browser's stack holds even
        // optimised: the page says so as for a refusal.
        const message = error instanceof RangeError
            ? `tree too high for this browser's stack, which holds every tree up to ${everyHeight} levels`
            : String(error.message ?? error);
        postMessage({ kind: 'described', id: data.id, answer: { error: { at: null, message } } });
    }
};

if (engine !== null) {
    postMessage({ kind: 'ready', names });
    setTimeout(warmInIdle, 0);
}
