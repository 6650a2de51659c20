// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses and evaluates the expression as it is typed, with the project's own
// parser and node classes compiled to WebAssembly, and draws its tree.

import { hierarchy, tree as tidyTree } from './d3-hierarchy.js';
import loadExpressionTree from './expression-tree.js';

const sample = '5 * (10 - 8) + (-(10 / 2))';

const element = (id) => document.getElementById(id);
const input = element('expression');

const engine = await loadExpressionTree().catch((failure) => {
    element('loading').textContent = `The parser could not be loaded: ${failure}`;
    throw failure;
});
element('loading').hidden = true;

// The parser counts in bytes of UTF-8; the input counts in UTF-16 code units.
function characterIndex(text, byteOffset) {
    const bytes = new TextEncoder().encode(text);
    return new TextDecoder().decode(bytes.subarray(0, byteOffset)).length;
}

// The text with the character at fault marked, and a caret under it, as the
// evaluate command shows it.
function showWhere(text, byteOffset) {
    const where = element('where');
    const at = characterIndex(text, byteOffset);
    const mark = document.createElement('mark');
    // A whole character, even one outside the 16-bit range; past the end, a space.
    mark.textContent = at < text.length ? String.fromCodePoint(text.codePointAt(at)) : ' ';
    const caret = text.slice(0, at).replace(/[^\t]/gu, ' ') + '^';
    where.replaceChildren(text.slice(0, at), mark, text.slice(at + mark.textContent.length), '\n', caret);
    where.hidden = false;
}

const svgNamespace = 'http://www.w3.org/2000/svg';

function svgElement(name, attributes = {}) {
    const created = document.createElementNS(svgNamespace, name);
    for (const [attribute, value] of Object.entries(attributes)) {
        created.setAttribute(attribute, value);
    }
    return created;
}

// A node's box, in pixels; the layout leaves a gap around each.
const box = { width: 136, line: 17, padding: 8 };
const gap = { across: 14, down: 34 };

// NODES in pre-order, each naming its parent's index, laid out by the tidy tree
// of d3-hierarchy and drawn in the same order.
function drawTree(nodes) {
    const records = nodes.map((node, index) => ({ ...node, index, lines: node.note ? 3 : 2, children: [] }));
    for (const record of records.slice(1)) {
        records[record.parent].children.push(record);
    }
    const tallest = Math.max(...records.map((record) => record.lines)) * box.line + 2 * box.padding;
    const root = tidyTree()
        .nodeSize([box.width + gap.across, tallest + gap.down])
        .separation(() => 1)(hierarchy(records[0]));
    const laid = new Array(records.length);
    root.each((placed) => {
        laid[placed.data.index] = placed;
    });
    let left = Infinity;
    let right = -Infinity;
    let bottom = 0;
    for (const placed of laid) {
        left = Math.min(left, placed.x);
        right = Math.max(right, placed.x);
        bottom = Math.max(bottom, placed.y);
    }
    const margin = 12;
    const width = right - left + box.width + 2 * margin;
    const height = bottom + tallest + 2 * margin;
    const svg = svgElement('svg', {
        width,
        height,
        viewBox: `${left - box.width / 2 - margin} ${-margin} ${width} ${height}`,
        role: 'img',
        'aria-label': `The tree drawn, ${nodes.length} nodes; the same tree follows as text.`,
    });
    const heightOf = (placed) => placed.data.lines * box.line + 2 * box.padding;
    const edges = svgElement('g');
    for (const placed of laid.slice(1)) {
        const from = placed.parent;
        const startY = from.y + heightOf(from);
        const middle = (startY + placed.y) / 2;
        edges.append(svgElement('path', {
            class: 'edge',
            d: `M${from.x},${startY} C${from.x},${middle} ${placed.x},${middle} ${placed.x},${placed.y}`,
        }));
    }
    svg.append(edges);
    for (const placed of laid) {
        const node = placed.data;
        const group = svgElement('g', {
            class: 'node',
            transform: `translate(${placed.x},${placed.y})`,
            'data-kind': node.kind,
            'data-value': node.value,
        });
        if (node.mark) {
            group.dataset.mark = node.mark;
        }
        group.append(svgElement('rect', {
            x: -box.width / 2,
            width: box.width,
            height: heightOf(placed),
            rx: 6,
        }));
        const lines = [[node.kind, 'kind'], [String(node.value), 'value']];
        if (node.note) {
            lines.push([node.note, 'note']);
        }
        lines.forEach(([words, role], line) => {
            const label = svgElement('text', { class: role, y: box.padding + (line + 0.8) * box.line });
            label.textContent = words;
            group.append(label);
        });
        svg.append(group);
    }
    element('tree').replaceChildren(svg);
}

function render(text) {
    const refusal = element('refusal');
    element('value').textContent = '';
    element('error').textContent = '';
    element('column').textContent = '';
    refusal.hidden = true;
    element('answer').hidden = true;
    element('where').hidden = true;
    element('tree').replaceChildren();
    element('text-tree').textContent = '';
    // As the evaluate command skips a line of spaces and tabs, such an input shows nothing.
    if (/^[ \t]*$/u.test(text)) {
        return;
    }
    const answer = engine.describe(text);
    if (answer.error) {
        const { offset, message } = answer.error;
        if (offset !== null) {
            element('column').textContent = `Column ${characterIndex(text, offset) + 1}: `;
            showWhere(text, offset);
        }
        element('error').textContent = message;
        refusal.hidden = false;
        return;
    }
    element('value').textContent = String(answer.value);
    element('answer').hidden = false;
    if (answer.tooLarge) {
        const note = document.createElement('p');
        note.textContent = answer.tooLarge;
        element('tree').replaceChildren(note);
        return;
    }
    drawTree(answer.nodes);
    element('text-tree').textContent = answer.text;
}

// The fragment holds the expression, so that a link opens the same one.
function fromAddress() {
    const fragment = location.hash.slice(1);
    if (fragment === '') {
        return sample;
    }
    try {
        return decodeURIComponent(fragment);
    } catch {
        return fragment; // not percent-encoded as this page writes it: taken as it is
    }
}

input.addEventListener('input', () => {
    history.replaceState(null, '', `#${encodeURIComponent(input.value)}`);
    render(input.value);
});
window.addEventListener('hashchange', () => {
    input.value = fromAddress();
    render(input.value);
});
input.value = fromAddress();
render(input.value);
document.body.dataset.ready = 'true';
