// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// What the page and its worker share of a tree's drawing: a node's box, its
// lines, and the pictures the page exports, drawn whole whatever is in view.

// A node's box in pixels, and the gaps the layout leaves between boxes: wide
// enough for the longest mark's words in 13 px monospace (117 px).
export const box = { width: 126, line: 16, padding: 6, across: 12, down: 28, font: 13 };

// The lines of a node's box: its class, its value (a constant's own), and its mark's words.
export function boxLines(names, kind, value, mark) {
    const lines = [names.kinds[kind].name, String(value)];
    if (names.marks[mark].words !== '') {
        lines.push(names.marks[mark].words);
    }
    return lines;
}

// A node's fill by the library's names: a mark's name, else a constant's or a plain node's.
export function fillName(names, kind, mark) {
    return names.marks[mark].name || (names.kinds[kind].arity === 0 ? 'constant' : 'plain');
}

// The colours of the light scheme, for pictures that leave the page.
const colours = {
    background: '#ffffff',
    text: '#1b1b1f',
    edge: '#5f6675',
    // By fill name; a mark the page has no colour for is drawn as a wrapped one.
    fills: { plain: '#eef1f8', constant: '#fdf3e1', wrapped: '#fff2d9', 'zero-divisor': '#fde7e5' },
    strokes: { plain: '#5f6675', constant: '#5f6675', wrapped: '#9a5b00', 'zero-divisor': '#b3261e' },
};

function fillOf(names, kind, mark) {
    const fill = fillName(names, kind, mark);
    return fill in colours.fills ? fill : 'wrapped';
}

const margin = 12;

function size(layout) {
    const { bounds } = layout;
    return { width: bounds.right - bounds.left + 2 * margin, height: bounds.bottom - bounds.top + 2 * margin };
}

function edgePath(answer, layout, index) {
    const { x, y, height } = layout;
    const from = answer.parents[index];
    const startY = y[from] + height;
    const middle = (startY + y[index]) / 2;
    return `M${x[from]},${startY}C${x[from]},${middle} ${x[index]},${middle} ${x[index]},${y[index]}`;
}

// The whole tree as a standalone SVG document.
export function exportSvg(answer, layout, names) {
    const { width, height } = size(layout);
    const { bounds } = layout;
    const parts = [
        `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"` +
            ` viewBox="${bounds.left - margin} ${bounds.top - margin} ${width} ${height}"` +
            ` font-family="DejaVu Sans Mono, monospace" font-size="${box.font}" text-anchor="middle">\n`,
        `<rect x="${bounds.left - margin}" y="${bounds.top - margin}" width="${width}" height="${height}" fill="${colours.background}"/>\n`,
        `<path fill="none" stroke="${colours.edge}" stroke-width="1.5" d="`,
    ];
    for (let index = 1; index < answer.count; index += 1) {
        parts.push(edgePath(answer, layout, index));
    }
    parts.push('"/>\n');
    for (let index = 0; index < answer.count; index += 1) {
        const fill = fillOf(names, answer.kinds[index], answer.marks[index]);
        parts.push(
            `<g transform="translate(${layout.x[index]},${layout.y[index]})">` +
                `<rect x="${-box.width / 2}" width="${box.width}" height="${layout.height}" rx="6"` +
                ` fill="${colours.fills[fill]}" stroke="${colours.strokes[fill]}" stroke-width="1.5"/>`,
        );
        boxLines(names, answer.kinds[index], answer.values[index], answer.marks[index]).forEach((words, line) => {
            const weight = line === 1 ? ' font-weight="700"' : '';
            const colour = line === 2 ? colours.strokes[fill] : colours.text;
            parts.push(`<text y="${box.padding + (line + 0.8) * box.line}" fill="${colour}"${weight}>${words}</text>`);
        });
        parts.push('</g>\n');
    }
    parts.push('</svg>\n');
    return parts.join('');
}

// The whole tree as a PNG, at twice its size where the canvas can hold that,
// smaller where it cannot.
export function exportPng(answer, layout, names) {
    const { width, height } = size(layout);
    const scale = Math.min(2, 16384 / width, 16384 / height, Math.sqrt(1.2e8 / (width * height)));
    const canvas = new OffscreenCanvas(Math.ceil(width * scale), Math.ceil(height * scale));
    const context = canvas.getContext('2d');
    context.scale(scale, scale);
    context.translate(margin - layout.bounds.left, margin - layout.bounds.top);
    context.fillStyle = colours.background;
    context.fillRect(layout.bounds.left - margin, layout.bounds.top - margin, width, height);
    context.lineWidth = 1.5;
    context.strokeStyle = colours.edge;
    context.stroke(new Path2D(Array.from({ length: answer.count - 1 }, (_, index) => edgePath(answer, layout, index + 1)).join('')));
    context.textAlign = 'center';
    const legible = box.font * scale >= 4;
    for (let index = 0; index < answer.count; index += 1) {
        const fill = fillOf(names, answer.kinds[index], answer.marks[index]);
        const left = layout.x[index] - box.width / 2;
        context.beginPath();
        context.roundRect(left, layout.y[index], box.width, layout.height, 6);
        context.fillStyle = colours.fills[fill];
        context.fill();
        context.strokeStyle = colours.strokes[fill];
        context.stroke();
        if (legible) {
            boxLines(names, answer.kinds[index], answer.values[index], answer.marks[index]).forEach((words, line) => {
                context.font = `${line === 1 ? '700 ' : ''}${box.font}px "DejaVu Sans Mono", monospace`;
                context.fillStyle = line === 2 ? colours.strokes[fill] : colours.text;
                context.fillText(words, layout.x[index], layout.y[index] + box.padding + (line + 0.8) * box.line);
            });
        }
    }
    return canvas.convertToBlob({ type: 'image/png' });
}
