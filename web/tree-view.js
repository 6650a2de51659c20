// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The drawn tree: fitted to its box, zoomed and panned with d3-zoom. Every
// node has its element, in pre-order, with its data; the edges and the boxes
// of all nodes are a few paths, and only the nodes in view get their labels,
// so that a tree of 20,000 nodes costs a frame what one of a hundred does.

import { select } from 'd3-selection';
import { zoom, zoomIdentity } from 'd3-zoom';

import { box, boxLines } from './drawing.js';
import { shortened } from './steps.js';

const svgNamespace = 'http://www.w3.org/2000/svg';

function svgElement(name, attributes = {}) {
    const created = document.createElementNS(svgNamespace, name);
    for (const [attribute, value] of Object.entries(attributes)) {
        created.setAttribute(attribute, value);
    }
    return created;
}

// The least scale a tree opens at, where a class name is 10 px high: below it,
// a large tree opens with its root and first levels in view instead of whole.
const openingScale = 10 / box.font;
// Below this scale, labels are too small to read, and only the boxes are drawn.
const labelScale = 0.3;
const margin = 12;

// Waits until a frame has been drawn, so that the work between two calls is styled in a frame of its own.
const nextFrame = () => new Promise((resolve) => {
    requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
    });
});

// The most nodes drawn in one task: styling them, measured in Chromium, takes about 2.5 µs a node.
const drawnAtOnce = 4000;

// Where a node's element keeps its index in pre-order.
const nodeIndex = Symbol('node index');

export class TreeView {
    constructor(container, names, events) {
        this.container = container;
        this.names = names;
        this.events = events; // { highlight(index or null) }
        this.tree = null;
        this.elements = [];
        this.labelled = new Set();
        this.active = 0; // the node that Tab reaches in the tree
        this.highlighted = null;
        this.moved = false; // zoomed or panned since the tree was fitted
        this.drawing = 0; // the latest show call, so that an older one stops
        this.secret = null; // while stepping, whether a node's value is still to come
        // The wheel scrolls the page, as over a map in a page; with Ctrl or ⌘ (and a pinch, which
        // Chromium sends so) it zooms.
        this.zoomer = zoom()
            .filter((event) => (event.type === 'wheel' ? event.ctrlKey || event.metaKey : !event.ctrlKey && !event.button))
            .extent(() => [[0, 0], [this.boxSize.width, this.boxSize.height]])
            .on('zoom', (event) => this.zoomed(event));
        // The box's size as last observed: reading it from the layout would force a layout of the whole tree.
        this.boxSize = { width: container.clientWidth, height: container.clientHeight };
        new ResizeObserver(([entry]) => {
            const { inlineSize: width, blockSize: height } = entry.contentBoxSize[0];
            this.boxSize = { width, height };
            this.resized();
        }).observe(container);
        container.addEventListener('keydown', (event) => this.keyed(event));
        // On the box, not on the SVG: Chromium makes an SVG element with focus listeners a stop for Tab.
        container.addEventListener('pointerover', (event) => this.pointed(event));
        container.addEventListener('pointerout', (event) => this.pointed(event));
        container.addEventListener('focusin', (event) => this.focused(event));
        container.addEventListener('focusout', (event) => this.focused(event));
        container.addEventListener('keydown', (event) => this.walked(event));
        // On the box, not on a tree's picture: the styles d3-zoom sets on its element are inherited,
        // and setting them on a new picture would style its every node anew.
        select(container).call(this.zoomer).on('dblclick.zoom', null);
    }

    // Draws TREE (the worker's answer), a batch of node elements a task; resolves once it is in place,
    // or to false when a newer call came first.
    async show(tree) {
        const drawing = ++this.drawing;
        // Built in place but unseen, under the tree shown, a batch of elements a
        // frame, so that no frame styles them all; the tree shown stays until this one is whole.
        const svg = svgElement('svg', {
            class: 'building',
            role: 'group',
            'aria-label': `The tree drawn, ${tree.count} nodes; the same tree follows as text.`,
        });
        const view = svgElement('g', { class: 'view' });
        const nodes = svgElement('g', { class: 'nodes' });
        svg.append(view);
        this.container.querySelector(':scope > svg.building')?.remove();
        this.container.prepend(svg);
        // The paths' data is parsed as it is set, each in a task of its own.
        // A small tree is drawn at once; a large one waits a frame after each step.
        const pause = async () => {
            if (tree.count > drawnAtOnce) {
                await nextFrame();
            }
            return drawing === this.drawing;
        };
        const { edges, boxes } = tree.paths;
        for (const [name, d] of [['edges', edges], ...Object.entries(boxes).map(([fill, path]) => [`boxes ${fill}`, path])]) {
            view.append(svgElement('path', { class: name, d }));
            if (!(await pause())) {
                svg.remove();
                return false;
            }
        }
        view.append(nodes);
        const elements = [];
        for (const batch of tree.markup) {
            nodes.insertAdjacentHTML('beforeend', batch);
            for (let child = nodes.children[elements.length]; child; child = child.nextElementSibling) {
                child[nodeIndex] = elements.length;
                elements.push(child);
            }
            if (!(await pause())) {
                svg.remove();
                return false;
            }
        }
        this.tree = tree;
        this.svg = svg;
        this.view = view;
        this.elements = elements;
        this.labelled = new Set();
        this.active = 0;
        this.highlighted = null;
        // The old picture goes out of sight at once, and out of the document in a task of its own.
        const old = [...this.container.children].filter((other) => other !== svg);
        for (const other of old) {
            other.classList.add('building');
        }
        setTimeout(() => old.forEach((other) => other.remove()), 0);
        svg.classList.remove('building');
        this.fit();
        return true;
    }

    // Stops a tree being drawn: the one shown stays.
    cancel() {
        ++this.drawing;
    }

    // Node INDEX's operands, in order.
    operands(index) {
        const { firsts, seconds } = this.tree;
        return firsts[index] < 0 ? [] : seconds[index] < 0 ? [firsts[index]] : [firsts[index], seconds[index]];
    }

    // Shows SENTENCE in place of a tree.
    clear(sentence = '') {
        ++this.drawing;
        this.tree = null;
        this.elements = [];
        this.labelled = new Set();
        const note = document.createElement('p');
        note.textContent = sentence;
        this.container.replaceChildren(...(sentence ? [note] : []));
    }

    get size() {
        return this.boxSize;
    }

    // The whole tree when it can be read so, at least at the opening scale; a
    // larger one with its root in view and as much of the rest as the box holds.
    fit() {
        if (!this.tree) {
            return;
        }
        const { width, height } = this.size;
        const { bounds } = this.tree.layout;
        const treeWidth = bounds.right - bounds.left;
        const treeHeight = bounds.bottom - bounds.top;
        const whole = Math.min((width - 2 * margin) / treeWidth, (height - 2 * margin) / treeHeight);
        const scale = Math.max(Math.min(1, whole), Math.min(openingScale, 1));
        const seen = (width - 2 * margin) / scale;
        const rootX = this.tree.layout.x[0];
        // The root and the boxes beside its operands stay in view.
        const reach = Math.max(0, seen / 2 - 1.5 * box.width - box.across);
        const centre = Math.min(Math.max((bounds.left + bounds.right) / 2, rootX - reach), rootX + reach);
        // A tree shown whole sits in the middle of the box; one that is not starts at its top.
        const top = scale > whole ? margin : Math.max(margin, (height - treeHeight * scale) / 2);
        this.zoomer.scaleExtent([Math.min(whole, labelScale) / 2, 4]);
        const transform = zoomIdentity.translate(width / 2 - centre * scale, top - bounds.top * scale).scale(scale);
        select(this.container).call(this.zoomer.transform, transform);
        this.moved = false;
        this.label();
    }

    // The whole tree in the box, however small that makes it.
    whole() {
        if (!this.tree) {
            return;
        }
        const { width, height } = this.size;
        const { bounds } = this.tree.layout;
        const scale = Math.min(1, (width - 2 * margin) / (bounds.right - bounds.left), (height - 2 * margin) / (bounds.bottom - bounds.top));
        const transform = zoomIdentity
            .translate(width / 2 - ((bounds.left + bounds.right) / 2) * scale, Math.max(margin, (height - (bounds.bottom - bounds.top) * scale) / 2) - bounds.top * scale)
            .scale(scale);
        select(this.container).call(this.zoomer.transform, transform);
        this.moved = true;
        this.label();
    }

    zoomBy(factor) {
        if (this.tree) {
            this.zoomer.scaleBy(select(this.container), factor);
        }
    }

    zoomed(event) {
        this.transform = event.transform;
        if (!this.tree) {
            return;
        }
        this.view.setAttribute('transform', event.transform.toString());
        if (event.sourceEvent) {
            this.moved = true;
        }
        if (!this.pending) {
            this.pending = requestAnimationFrame(() => {
                this.pending = 0;
                this.label();
            });
        }
    }

    resized() {
        if (this.tree && !this.moved) {
            this.fit();
        }
    }

    // Labels the nodes in view, and the active one, and unlabels the rest.
    label() {
        if (!this.tree || !this.transform) {
            return;
        }
        const { x: tx, y: ty, k } = this.transform;
        const { width, height } = this.size;
        const wanted = new Set();
        this.svg.classList.toggle('labelled', k >= labelScale);
        if (k >= labelScale) {
            const { x, y } = this.tree.layout;
            const left = -tx / k - box.width;
            const right = (width - tx) / k + box.width;
            const top = -ty / k - this.tree.layout.height;
            const bottom = (height - ty) / k;
            for (let index = 0; index < this.tree.count; index += 1) {
                if (x[index] >= left && x[index] <= right && y[index] >= top && y[index] <= bottom) {
                    wanted.add(index);
                }
            }
        }
        wanted.add(this.active);
        for (const index of this.labelled) {
            if (!wanted.has(index)) {
                const element = this.elements[index];
                element.classList.remove('shown');
                element.removeAttribute('tabindex');
                element.removeAttribute('role');
                element.removeAttribute('aria-label');
                element.replaceChildren();
            }
        }
        for (const index of wanted) {
            if (!this.labelled.has(index)) {
                this.labelOne(index);
            }
        }
        this.labelled = wanted;
    }

    labelOne(index) {
        const { tree } = this;
        const element = this.elements[index];
        element.setAttribute('transform', `translate(${tree.layout.x[index]},${tree.layout.y[index]})`);
        element.setAttribute('tabindex', index === this.active ? '0' : '-1');
        element.classList.add('shown');
        element.setAttribute('role', 'img');
        const rect = svgElement('rect', { x: -box.width / 2, width: box.width, height: tree.layout.height, rx: 6 });
        const lines = boxLines(this.names, tree.kinds[index], tree.values[index], tree.marks[index]);
        element.append(rect, ...lines.map((words, line) => {
            const text = svgElement('text', { class: ['kind', 'value', 'note'][line], y: box.padding + (line + 0.8) * box.line });
            text.textContent = words;
            return text;
        }));
        this.say(index);
    }

    // A node's name for assistive technology: its value only once it is known, and its text cut
    // short, as a screen reader reads it whole at each node (the text tree has it all).
    say(index) {
        const { tree } = this;
        const lines = boxLines(this.names, tree.kinds[index], tree.values[index], tree.marks[index]);
        const words = this.secret?.(index) ? `${lines[0]}, not yet returned` : lines.join(', ');
        this.elements[index].setAttribute('aria-label', `${words}: ${shortened(tree.text.slice(tree.begins[index], tree.ends[index]))}`);
    }

    // While stepping, SECRET(index) says whether a node has yet to return; null otherwise.
    secrets(secret) {
        this.secret = secret;
        if (this.tree) {
            this.labelled.forEach((index) => this.say(index));
        }
    }

    // Pans so that node INDEX is in view, at a scale where it has its label.
    reveal(index) {
        if (!this.tree) {
            return;
        }
        const { width, height } = this.size;
        let { x: tx, y: ty, k } = this.transform;
        if (k < labelScale) {
            k = openingScale;
        }
        const x = this.tree.layout.x[index] * k + tx;
        const y = this.tree.layout.y[index] * k + ty;
        const halfWidth = (box.width / 2) * k;
        const boxHeight = this.tree.layout.height * k;
        const inView = x - halfWidth >= 0 && x + halfWidth <= width && y >= 0 && y + boxHeight <= height;
        if (inView && k === this.transform.k) {
            return;
        }
        if (!inView) {
            tx = width / 2 - this.tree.layout.x[index] * k;
            ty = height / 2 - (this.tree.layout.y[index] + this.tree.layout.height / 2) * k;
        }
        select(this.container).call(this.zoomer.transform, zoomIdentity.translate(tx, ty).scale(k));
        this.moved = true;
        this.label();
    }

    // Marks node INDEX (or none) as the one whose text is highlighted.
    highlight(index) {
        if (this.highlighted !== null) {
            this.elements[this.highlighted]?.classList.remove('highlight');
        }
        this.highlighted = index;
        if (index !== null) {
            this.elements[index].classList.add('highlight');
        }
    }

    // Sets or clears a class on node INDEX: the steps' current and returned.
    mark(index, name, on) {
        this.elements[index]?.classList.toggle(name, on);
    }

    focusNode(index) {
        this.active = index;
        this.reveal(index);
        this.label();
        for (const labelled of this.labelled) {
            this.elements[labelled].setAttribute('tabindex', labelled === index ? '0' : '-1');
        }
        this.elements[index].focus({ preventScroll: true });
    }

    pointed(event) {
        const node = event.type === 'pointerover' ? event.target.closest?.('#tree .node') : null;
        this.events.highlight(node ? node[nodeIndex] : null, 'pointer');
    }

    focused(event) {
        const node = event.type === 'focusin' ? event.target.closest?.('#tree .node') : null;
        if (node) {
            this.active = node[nodeIndex];
        }
        this.events.highlight(node ? node[nodeIndex] : null, 'focus');
    }

    // From node to node with the arrow keys: up to the parent, down to the first operand, across to a sibling.
    walked(event) {
        const node = event.target.closest?.('#tree .node');
        if (!node || !this.tree) {
            return;
        }
        const index = node[nodeIndex];
        const parent = index === 0 ? null : this.tree.parents[index];
        const siblings = parent === null ? [index] : this.operands(parent);
        const at = siblings.indexOf(index);
        const next = {
            ArrowUp: parent,
            ArrowDown: this.operands(index)[0],
            ArrowLeft: siblings[at - 1],
            ArrowRight: siblings[at + 1],
            Home: 0,
        }[event.key];
        if (event.key in { ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1, Home: 1 }) {
            event.preventDefault();
            event.stopPropagation();
            if (next !== undefined && next !== null) {
                this.focusNode(next);
            }
        }
    }

    // The box itself: arrows pan, + and - zoom, 0 fits.
    keyed(event) {
        if (event.target !== this.container || !this.tree) {
            return;
        }
        const step = 60;
        const pans = { ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
        if (event.key in pans) {
            const [dx, dy] = pans[event.key];
            this.zoomer.translateBy(select(this.container), dx / this.transform.k, dy / this.transform.k);
            this.moved = true;
        } else if (event.key === '+' || event.key === '=') {
            this.zoomBy(1.25);
        } else if (event.key === '-') {
            this.zoomBy(0.8);
        } else if (event.key === '0') {
            this.fit();
        } else {
            return;
        }
        event.preventDefault();
    }
}
