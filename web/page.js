// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses and evaluates the expression as it is typed, with the project's own
// parser and node classes compiled to WebAssembly and run in a worker, and
// draws its tree: highlighted where the caret is, stepped through call by
// call, exported as the evaluate command prints it.

import { evaluationSteps, isReturn, stepNode, stepWords } from './steps.js';
import { TreeView } from './tree-view.js';

const sample = '5 * (10 - 8) + (-(10 / 2))';

const element = (id) => document.getElementById(id);
const input = element('expression');
const body = document.body;

function failed(sentence) {
    const failure = element('load-error');
    failure.textContent = sentence;
    failure.hidden = false;
    element('loading').hidden = true;
    body.dataset.failed = 'true';
    delete body.dataset.busy;
}

// The worker, and the show library's names once it has loaded the parser.
const worker = new Worker('worker.js', { type: 'module' });
const names = await new Promise((resolve) => {
    worker.addEventListener('message', function first({ data }) {
        if (data.kind === 'ready' || data.kind === 'failed') {
            worker.removeEventListener('message', first);
            if (data.kind === 'failed') {
                failed(data.sentence);
            }
            resolve(data.names ?? null);
        }
    });
    worker.addEventListener('error', () => {
        if (body.dataset.failed) {
            return;
        }
        failed("The page's worker (worker.js and the files it loads) could not be loaded from this site: " +
            'reload the page, and if that fails, rebuild the site (cmake --workflow --preset web).');
        resolve(null);
    }, { once: true });
});
if (names === null) {
    throw new Error('the parser could not be loaded');
}

const view = new TreeView(element('tree'), names, { highlight: (index, source) => pointedAt(index, source) });

// The tree shown, and its text: under a refusal, the last good one.
let shown = null;

// --- Highlighting: the node pointed at, else the one focused, else the one at the caret.

const highlights = { pointer: null, focus: null, caret: null };

function pointedAt(index, source) {
    highlights[source] = index;
    const chosen = highlights.pointer ?? highlights.focus ?? highlights.caret;
    view.highlight(chosen);
    showSource(chosen);
}

function showSource(index) {
    const source = element('source');
    const text = shown?.text ?? '';
    if (index === null || !shown) {
        source.replaceChildren(text);
        return;
    }
    const mark = document.createElement('mark');
    mark.textContent = text.slice(shown.begins[index], shown.ends[index]);
    source.replaceChildren(text.slice(0, shown.begins[index]), mark, text.slice(shown.ends[index]));
    if (mark.offsetTop < source.scrollTop || mark.offsetTop > source.scrollTop + source.clientHeight) {
        source.scrollTop = mark.offsetTop;
    }
}

// The deepest node whose span holds the caret: one that starts at or before it
// and ends after it, or, failing that, ends just at it.
function nodeAt(caret) {
    let index = 0;
    for (;;) {
        const operands = view.operands(index);
        const holding = operands.find((at) => shown.begins[at] <= caret && caret < shown.ends[at]) ??
            operands.find((at) => shown.begins[at] <= caret && caret === shown.ends[at]);
        if (holding === undefined) {
            return index;
        }
        index = holding;
    }
}

function caretMoved() {
    if (document.activeElement !== input || !shown || input.value !== shown.text || input.selectionStart === null) {
        if (highlights.caret !== null) {
            pointedAt(null, 'caret');
        }
        return;
    }
    const caret = input.selectionStart;
    const holds = shown.begins[0] <= caret && caret <= shown.ends[0];
    pointedAt(holds ? nodeAt(caret) : null, 'caret');
}

document.addEventListener('selectionchange', caretMoved);
input.addEventListener('focus', caretMoved);
input.addEventListener('blur', () => pointedAt(null, 'caret'));
document.addEventListener('focusin', caretMoved);

// --- Stepping through evaluate.

const stepping = { steps: null, at: 0, calls: [], timer: 0 };
const trace = element('trace');

function stepStatus(words) {
    element('step-status').textContent = words;
}

function stepButtons() {
    const usable = shown !== null && !element('tree').hasAttribute('data-stale');
    const total = shown ? shown.count * 2 : 0;
    element('step').disabled = !usable || stepping.at >= total;
    element('back').disabled = !usable || stepping.at === 0;
    element('reset').disabled = !usable || stepping.at === 0;
    element('play').disabled = !usable || (stepping.at >= total && !stepping.timer);
}

function markCurrent(index, on) {
    view.mark(index, 'current', on);
    view.mark(index, 'waiting', false);
}

function stepOnce(forward) {
    if (!shown || element('tree').hasAttribute('data-stale')) {
        return false;
    }
    stepping.steps ??= evaluationSteps((index) => view.operands(index));
    const { steps, calls } = stepping;
    if (forward ? stepping.at >= steps.length : stepping.at === 0) {
        return false;
    }
    const step = forward ? steps[stepping.at] : steps[stepping.at - 1];
    const index = stepNode(step);
    const top = () => calls[calls.length - 1];
    if (forward === !isReturn(step)) {
        // A call made, or a return undone: the node evaluates again, its caller waits.
        if (calls.length > 0) {
            view.mark(top(), 'current', false);
            view.mark(top(), 'waiting', true);
        }
        calls.push(index);
        markCurrent(index, true);
        view.mark(index, 'returned', false);
    } else {
        // A return made, or a call undone: the caller goes on.
        calls.pop();
        markCurrent(index, false);
        view.mark(index, 'returned', forward);
        if (calls.length > 0) {
            markCurrent(top(), true);
        }
    }
    if (forward) {
        const item = document.createElement('li');
        item.dataset.event = isReturn(step) ? 'return' : 'call';
        item.dataset.node = String(index);
        if (isReturn(step)) {
            item.dataset.value = String(shown.values[index]);
        }
        item.textContent = stepWords(shown, names, view.operands(index), step);
        trace.append(item);
        item.scrollIntoView({ block: 'nearest' });
        stepping.at += 1;
    } else {
        trace.lastElementChild?.remove();
        stepping.at -= 1;
    }
    const tree = element('tree');
    tree.toggleAttribute('data-stepping', stepping.at > 0);
    if (calls.length > 0) {
        view.reveal(top());
    }
    stepStatus(stepping.at === 0
        ? 'Back at the start: nothing evaluated yet.'
        : `Step ${stepping.at} of ${steps.length}: ${trace.lastElementChild.textContent}.`);
    stepButtons();
    return true;
}

function pause() {
    clearInterval(stepping.timer);
    stepping.timer = 0;
    element('play').textContent = 'Play';
    element('play').setAttribute('aria-pressed', 'false');
}

function play() {
    if (stepping.timer) {
        pause();
    } else if (stepOnce(true)) {
        stepping.timer = setInterval(() => {
            if (!stepOnce(true)) {
                pause();
            }
            stepButtons();
        }, 700);
        element('play').textContent = 'Pause';
        element('play').setAttribute('aria-pressed', 'true');
    }
    stepButtons();
}

function resetSteps() {
    pause();
    while (stepping.at > 0) {
        stepOnce(false);
    }
    stepping.steps = null;
    stepStatus('Step through evaluate, call by call: Step or the . key, Back or the , key, p to play or pause, Escape to reset.');
    stepButtons();
}

element('step').addEventListener('click', () => stepOnce(true));
element('back').addEventListener('click', () => stepOnce(false));
element('play').addEventListener('click', play);
element('reset').addEventListener('click', resetSteps);
document.addEventListener('keydown', (event) => {
    if (event.target.closest('input, select, textarea') || event.ctrlKey || event.metaKey || event.altKey) {
        return;
    }
    const actions = { '.': () => stepOnce(true), ',': () => stepOnce(false), p: play, Escape: resetSteps };
    if (event.key in actions) {
        event.preventDefault();
        actions[event.key]();
    }
});

// --- The text tree, in blocks of lines that the browser lays out only when in view.

function showText(blocks) {
    const textTree = element('text-tree');
    textTree.replaceChildren(...blocks.map(({ text, lines, widest }) => {
        const block = document.createElement('div');
        block.className = blocks.length > 1 ? 'lines far' : 'lines';
        block.style.containIntrinsicSize = `auto ${widest}ch auto ${lines * 1.4}em`;
        block.textContent = text;
        return block;
    }));
}

// --- What a text shows.

function characterWhere(text, at) {
    const where = element('where');
    const mark = document.createElement('mark');
    // A whole character, even one outside the 16-bit range; past the end, a space.
    mark.textContent = at < text.length ? String.fromCodePoint(text.codePointAt(at)) : ' ';
    const caret = text.slice(0, at).replace(/[^\t]/gu, ' ') + '^';
    where.replaceChildren(text.slice(0, at), mark, text.slice(at + mark.textContent.length), '\n', caret);
    where.hidden = false;
    // The caret in view, in the box's own scrolling, once the frame has laid it out.
    requestAnimationFrame(() => {
        where.scrollLeft = Math.max(0, mark.offsetLeft - where.clientWidth / 2);
    });
}

function showResult({ value = '', error = null }) {
    element('value').textContent = String(value);
    element('answer').hidden = error !== null;
    element('refusal').hidden = error === null;
    element('error').textContent = error?.message ?? '';
    element('column').textContent = error && error.at !== null ? `Column ${error.at + 1}: ` : '';
    element('where').hidden = true;
    if (error === null) {
        input.removeAttribute('aria-invalid');
    } else {
        input.setAttribute('aria-invalid', 'true');
    }
}

function showNoTree(sentence) {
    resetSteps();
    shown = null;
    view.clear(sentence);
    element('tree').removeAttribute('data-stale');
    element('text-tree').replaceChildren();
    highlights.pointer = highlights.focus = highlights.caret = null;
    showSource(null);
    stepButtons();
    exportButtons();
}

async function present(text, answer) {
    if (answer.error) {
        showResult({ error: answer.error });
        if (answer.error.at !== null) {
            characterWhere(text, answer.error.at);
        }
        pause();
        element('tree').toggleAttribute('data-stale', shown !== null);
        stepButtons();
        exportButtons();
        return true;
    }
    if (answer.tooLarge) {
        showResult({ value: answer.value });
        showNoTree(answer.tooLarge);
        return true;
    }
    resetSteps();
    if (!(await view.show(answer))) {
        return false;
    }
    // A large tree's text in a task after its picture's.
    const id = revision;
    if (answer.count > 4000) {
        await new Promise((resolve) => {
            setTimeout(resolve, 0);
        });
        if (id !== revision) {
            return false;
        }
    }
    showResult({ value: answer.value });
    shown = answer;
    element('tree').removeAttribute('data-stale');
    showText(answer.blocks);
    highlights.pointer = highlights.focus = highlights.caret = null;
    showSource(null);
    // Reading the caret lays the page out: done with the next frame's layout, not forced now.
    requestAnimationFrame(caretMoved);
    stepButtons();
    exportButtons();
    return true;
}

// --- Talking to the worker: one text at a time, the newest waiting, answers to older texts dropped.

let revision = 0;
let working = false;
let waiting = null;

function send(text) {
    working = true;
    worker.postMessage({ kind: 'describe', id: revision, text });
}

function submit(text) {
    revision += 1;
    body.dataset.busy = 'true';
    // As the evaluate command skips a line of spaces and tabs, such an input shows nothing.
    if (/^[ \t]*$/u.test(text)) {
        waiting = null;
        showResult({});
        showNoTree('');
        settled();
        return;
    }
    if (working) {
        waiting = text;
    } else {
        send(text);
    }
}

function settled() {
    if (!working && waiting === null) {
        delete body.dataset.busy;
        if (!body.dataset.ready) {
            element('loading').hidden = true;
            body.dataset.ready = 'true';
        }
    }
}

const exportsWaiting = new Map();
let exports = 0;

worker.addEventListener('message', async ({ data }) => {
    if (data.kind === 'exported') {
        exportsWaiting.get(data.id)?.(data.blob);
        exportsWaiting.delete(data.id);
        return;
    }
    if (data.kind !== 'described') {
        return;
    }
    working = false;
    if (waiting !== null) {
        const text = waiting;
        waiting = null;
        send(text);
        return;
    }
    if (data.id !== revision) {
        settled();
        return;
    }
    const id = data.id;
    if ((await present(input.value, data.answer)) && id === revision) {
        settled();
    }
});
worker.addEventListener('error', () => {
    showResult({ error: { at: null, message: "the page's worker stopped: reload the page" } });
    working = false;
    settled();
});

// --- Exports, each a download of what the worker draws or prints.

const exportFormats = { svg: 'svg', png: 'png', dot: 'dot', json: 'json' };

function exportButtons() {
    const blank = /^[ \t]*$/u.test(input.value);
    for (const format of ['svg', 'png', 'dot']) {
        element(`export-${format}`).disabled = shown === null;
    }
    element('export-json').disabled = blank;
}

function exportAs(format) {
    const text = format === 'json' ? input.value : shown?.text;
    if (text === undefined) {
        return;
    }
    const id = ++exports;
    element('export-status').textContent = `Drawing the ${format.toUpperCase()}…`;
    exportsWaiting.set(id, (blob) => {
        const name = `expression-tree.${exportFormats[format]}`;
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 0);
        element('export-status').textContent = `Saved as ${name}.`;
    });
    worker.postMessage({ kind: 'export', id, format, text });
}

for (const format of Object.keys(exportFormats)) {
    element(`export-${format}`).addEventListener('click', () => exportAs(format));
}
element('copy-link').addEventListener('click', async () => {
    try {
        await navigator.clipboard.writeText(location.href);
        element('export-status').textContent = 'The link is copied.';
    } catch {
        element('export-status').textContent = 'The link could not be copied here: copy it from the address bar.';
    }
});

// --- The view's own buttons.

element('zoom-in').addEventListener('click', () => view.zoomBy(1.25));
element('zoom-out').addEventListener('click', () => view.zoomBy(0.8));
element('fit').addEventListener('click', () => view.fit());

// --- The address: the fragment holds the expression, so that a link opens the
// same one; an empty fragment is an empty input, no fragment the sample.

function fromAddress() {
    if (!location.href.includes('#')) {
        return sample;
    }
    const fragment = location.hash.slice(1);
    try {
        return decodeURIComponent(fragment);
    } catch {
        return fragment; // not percent-encoded as this page writes it: taken as it is
    }
}

function typed() {
    history.replaceState(null, '', `#${encodeURIComponent(input.value)}`);
    submit(input.value);
}

input.addEventListener('input', typed);
element('examples').addEventListener('change', (event) => {
    if (event.target.value !== '') {
        input.value = event.target.value;
        typed();
    }
});
window.addEventListener('hashchange', () => {
    input.value = fromAddress();
    submit(input.value);
});
input.value = fromAddress();
submit(input.value);
