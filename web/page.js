// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses and evaluates the expression as it is typed, with the project's own
// parser and node classes compiled to WebAssembly and run in a worker, and
// draws its tree: highlighted where the caret is, stepped through call by
// call, exported as the evaluate command prints it.

import { code } from './code.js';
import { evaluationSteps, isReturn, shortened, stepNode, stepWords } from './steps.js';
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
// Whether the input, as last answered, has a tree: what the exports draw; and
// whether it has one only too large to draw.
let hasTree = false;
let overLimit = false;
// Whether the input is too long for the address, which then holds none of it.
let unlinked = false;

// --- Highlighting: the node pointed at, else the one focused, else the one
// being evaluated while stepping, else the one at the caret.

const highlights = { pointer: null, focus: null, step: null, caret: null };

function pointedAt(index, source) {
    highlights[source] = index;
    const chosen = highlights.pointer ?? highlights.focus ?? highlights.step ?? highlights.caret;
    view.highlight(chosen);
    showSource(chosen);
    // The caret's node, the one evaluating, or one Tab reached outside the box's view, into view:
    // one pointed at is already.
    if (chosen !== null && source !== 'pointer' && chosen === highlights[source]) {
        view.reveal(chosen);
    }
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
    // The box is the mark's offset parent (it is positioned), so both count from its top.
    const top = mark.offsetTop;
    if (top < source.scrollTop || top + mark.offsetHeight > source.scrollTop + source.clientHeight) {
        source.scrollTop = Math.max(0, top - 4);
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
    const index = holds ? nodeAt(caret) : null;
    if (index !== highlights.caret) {
        pointedAt(index, 'caret');
    }
}

document.addEventListener('selectionchange', caretMoved);
input.addEventListener('focus', caretMoved);
input.addEventListener('blur', () => pointedAt(null, 'caret'));
document.addEventListener('focusin', caretMoved);

// --- Stepping through evaluate: the state after any number of steps, worked
// out from the steps themselves, so that a jump costs what it changes.

// The trace keeps the last steps, and the stack its ends around the current call.
const traceLength = 100;
const stackEnds = 30;
// Play's pause between steps, in milliseconds, by the speed chosen.
const speeds = { slow: 1400, normal: 700, fast: 250, fastest: 40 };

const stepping = { steps: null, returnAt: null, at: 0, stack: [], timer: 0, codeKind: null };
const trace = element('trace');
const scrub = element('scrub');
const restingWords = 'Step through evaluate call by call: Step (.), Back (,), Play (p), Reset (Escape), or the slider to any step.';
const refusedWords = 'No steps while the expression has an error: they start again once it has none.';

const stale = () => element('tree').hasAttribute('data-stale');
const usable = () => shown !== null && !stale();
const totalSteps = () => (shown ? shown.count * 2 : 0);

// Where the keyboard goes when the button it is on turns off: the way that is still open.
const stepFallbacks = { step: 'back', last: 'back', play: 'back', back: 'step', reset: 'step' };

function stepButtons() {
    const total = totalSteps();
    const ok = usable();
    const focused = document.activeElement;
    element('step').disabled = !ok || stepping.at >= total;
    element('last').disabled = !ok || stepping.at >= total;
    element('back').disabled = !ok || stepping.at === 0;
    element('reset').disabled = !ok || stepping.at === 0;
    element('play').disabled = !ok || (stepping.at >= total && !stepping.timer);
    scrub.disabled = !ok;
    scrub.max = String(total);
    scrub.value = String(stepping.at);
    scrub.setAttribute('aria-valuetext', `step ${stepping.at} of ${total}`);
    // Before the first step, what stepping waits for; set only when it changes, as the status is a live region.
    const resting = input.hasAttribute('aria-invalid') ? refusedWords : restingWords;
    if (stepping.at === 0 && element('step-status').textContent !== resting) {
        element('step-status').textContent = resting;
    }
    // A button turned off answers no key, and may drop the focus to the page's start.
    if (focused?.disabled && focused.id in stepFallbacks) {
        const fallback = element(stepFallbacks[focused.id]);
        (fallback.disabled ? scrub : fallback).focus();
    }
}

function prepare() {
    if (stepping.steps === null) {
        stepping.steps = evaluationSteps(shown.count, (index) => view.operands(index));
        stepping.returnAt = new Int32Array(shown.count);
        stepping.steps.forEach((step, at) => {
            if (isReturn(step)) {
                stepping.returnAt[stepNode(step)] = at;
            }
        });
    }
}

// The calls in progress after AT steps, the root first.
function stackAt(at) {
    if (at === 0) {
        return [];
    }
    const last = stepping.steps[at - 1];
    const node = stepNode(last);
    if (isReturn(last) && node === 0) {
        return [];
    }
    const stack = [];
    for (let index = isReturn(last) ? shown.parents[node] : node; ; index = shown.parents[index]) {
        stack.push(index);
        if (index === 0) {
            break;
        }
    }
    return stack.reverse();
}

// Node INDEX's operands that have returned after AT steps, in order.
const returnedOperands = (index, at) => view.operands(index).filter((operand) => stepping.returnAt[operand] < at);

// A numbered list's room for its numbers, up to LARGEST.
function numberedTo(list, largest) {
    list.style.setProperty('--digits', String(String(largest).length));
}

function traceItem(at) {
    const step = stepping.steps[at];
    const index = stepNode(step);
    const item = document.createElement('li');
    item.value = at + 1;
    item.dataset.event = isReturn(step) ? 'return' : 'call';
    item.dataset.node = String(index);
    if (isReturn(step)) {
        item.dataset.value = String(shown.values[index]);
    }
    item.textContent = stepWords(shown, names, (node) => view.operands(node), step);
    return item;
}

function showTrace(from) {
    const { at } = stepping;
    if (from + 1 === at && trace.childElementCount > 0 && Number(trace.lastElementChild.value) === from) {
        trace.append(traceItem(from));
        if (trace.childElementCount > traceLength) {
            trace.firstElementChild.remove();
        }
    } else {
        const items = [];
        for (let step = Math.max(0, at - traceLength); step < at; step += 1) {
            items.push(traceItem(step));
        }
        trace.replaceChildren(...items);
    }
    numberedTo(trace, at);
    // Its own box scrolls to the newest step; the page stays where it is.
    trace.scrollTop = trace.scrollHeight;
}

// The evaluate of the class of node INDEX, its line LINE marked as the one running.
function showCode(index, line) {
    const box = element('code');
    const kind = index === null ? null : names.kinds[shown.kinds[index]].name;
    if (kind !== stepping.codeKind) {
        stepping.codeKind = kind;
        const source = kind === null ? null : code[kind];
        box.start = source?.first ?? 1;
        box.replaceChildren(...(source?.lines ?? []).map((text) => {
            const item = document.createElement('li');
            const words = document.createElement('code');
            // A wrapped line never breaks an arrow into a minus and a greater-than.
            words.append(...text.split(/(->)/u).map((part) => {
                if (part !== '->') {
                    return part;
                }
                const arrow = document.createElement('span');
                arrow.className = 'arrow';
                arrow.textContent = part;
                return arrow;
            }));
            item.append(words);
            return item;
        }));
        element('code-heading').textContent = kind === null ? 'The code' : `The code: ${kind}::evaluate`;
    }
    [...box.children].forEach((item, at) => {
        item.classList.toggle('current', at === line);
        // Its colour is for the eye; a screen reader hears this.
        if (at === line) {
            item.setAttribute('aria-current', 'step');
        } else {
            item.removeAttribute('aria-current');
        }
    });
}

// The line of its class's evaluate that node INDEX runs after AT steps: the call
// of its next operand while one is to come, else its return.
function lineOf(index, at) {
    const source = code[names.kinds[shown.kinds[index]].name];
    if (!source) {
        return -1;
    }
    const calls = [];
    let returns = -1;
    source.lines.forEach((text, line) => {
        for (const _ of text.matchAll(/->evaluate\(\)/gu)) {
            calls.push(line);
        }
        if (/\breturn\b/u.test(text)) {
            returns = line;
        }
    });
    return calls[returnedOperands(index, at).length] ?? returns;
}

// The call of node INDEX, DEPTH calls deep, numbered so: after a gap the list's own count is not the depth.
function stackItem(index, depth) {
    const item = document.createElement('li');
    item.value = depth;
    item.dataset.node = String(index);
    const values = returnedOperands(index, stepping.at).map((operand) => shown.values[operand]);
    item.dataset.operands = values.join(' ');
    const text = shortened(shown.text.slice(shown.begins[index], shown.ends[index]));
    const { name, arity } = names.kinds[shown.kinds[index]];
    // A constant has no operand to wait for: it returns its number, as its step says.
    const has = arity === 0 ? 'returns its number' : values.length === 0 ? 'no operand yet' : `has ${values.join(' and ')}`;
    item.textContent = `${name} for ${text}: ${has}`;
    return item;
}

function showStack() {
    const { stack } = stepping;
    const items = [];
    if (stack.length > 2 * stackEnds) {
        stack.slice(0, stackEnds).forEach((index, at) => items.push(stackItem(index, at + 1)));
        const gap = document.createElement('li');
        gap.className = 'gap';
        gap.textContent = `… ${stack.length - 2 * stackEnds} more calls waiting …`;
        items.push(gap);
        stack.slice(-stackEnds).forEach((index, at) => items.push(stackItem(index, stack.length - stackEnds + at + 1)));
    } else {
        stack.forEach((index, at) => items.push(stackItem(index, at + 1)));
    }
    element('stack').replaceChildren(...items);
    numberedTo(element('stack'), stack.length);
    element('stack').scrollTop = element('stack').scrollHeight;
}

// Goes to the state after TARGET steps from the one shown: marks the nodes
// that return or are undone between the two, and the calls in progress.
function goTo(target) {
    prepare();
    const { steps } = stepping;
    const from = stepping.at;
    const to = Math.max(0, Math.min(steps.length, target));
    if (to === from) {
        return false;
    }
    const forward = to > from;
    for (let at = Math.min(from, to); at < Math.max(from, to); at += 1) {
        if (isReturn(steps[at])) {
            view.mark(stepNode(steps[at]), 'returned', forward);
        }
    }
    stepping.at = to;
    // Only the frames that differ change their marks.
    const old = stepping.stack;
    const stack = stackAt(to);
    let same = 0;
    while (same < old.length && same < stack.length && old[same] === stack[same]) {
        same += 1;
    }
    for (let at = same; at < old.length; at += 1) {
        view.mark(old[at], 'current', false);
        view.mark(old[at], 'waiting', false);
    }
    if (same === old.length && same > 0) {
        view.mark(old[same - 1], 'current', false);
    }
    for (let at = same > 0 ? same - 1 : 0; at < stack.length; at += 1) {
        view.mark(stack[at], 'waiting', at < stack.length - 1);
        view.mark(stack[at], 'current', at === stack.length - 1);
    }
    stepping.stack = stack;
    showStep(from);
    return true;
}

// Everything the steps show, after a move from step FROM.
function showStep(from) {
    const { at, stack } = stepping;
    const total = totalSteps();
    const tree = element('tree');
    const stepped = at > 0;
    tree.toggleAttribute('data-stepping', stepped);
    element('text-tree').toggleAttribute('data-stepping', stepped);
    // The value is the root's, which it has once it returns.
    element('result').toggleAttribute('data-secret', stepped && at < total);
    element('steps').toggleAttribute('data-stepping', stepped);
    view.secrets(stepped ? (index) => stepping.returnAt[index] >= at : null);
    if (!stepped) {
        trace.replaceChildren();
        element('stack').replaceChildren();
        showCode(null, -1);
        highlights.step = null;
        pointedAt(null, 'step');
        stepButtons();
        return;
    }
    showTrace(from);
    showStack();
    const top = stack.length > 0 ? stack[stack.length - 1] : 0;
    showCode(top, lineOf(top, at));
    element('step-status').textContent = `Step ${at} of ${total}: ${trace.lastElementChild.textContent}.`;
    highlights.step = stack.length > 0 ? top : null;
    pointedAt(highlights.step, 'step');
    stepButtons();
}

function stepBy(delta) {
    return usable() && goTo(stepping.at + delta);
}

function pause() {
    clearTimeout(stepping.timer);
    stepping.timer = 0;
    element('play').textContent = 'Play';
    element('play').setAttribute('aria-pressed', 'false');
}

function playOn() {
    stepping.timer = setTimeout(() => {
        if (stepBy(1) && stepping.at < totalSteps()) {
            playOn();
        } else {
            pause();
            stepButtons();
        }
    }, speeds[element('speed').value] ?? speeds.normal);
}

function play() {
    if (stepping.timer) {
        pause();
    } else if (stepBy(1)) {
        element('play').textContent = 'Pause';
        element('play').setAttribute('aria-pressed', 'true');
        playOn();
    }
    stepButtons();
}

// Back to no step: for a new tree, or a refusal's old one, whether or not it can be stepped.
function resetSteps() {
    pause();
    if (shown !== null && stepping.steps !== null) {
        goTo(0);
    }
    stepping.steps = null;
    stepping.returnAt = null;
    stepButtons();
}

// A step by hand takes over from Play, as the slider and Last do.
function stepByHand(delta) {
    pause();
    stepBy(delta);
    stepButtons();
}
element('step').addEventListener('click', () => stepByHand(1));
element('back').addEventListener('click', () => stepByHand(-1));
element('play').addEventListener('click', play);
element('reset').addEventListener('click', () => usable() && resetSteps());
element('last').addEventListener('click', () => {
    pause();
    stepBy(totalSteps());
});
scrub.addEventListener('input', () => {
    pause();
    if (usable()) {
        goTo(Number(scrub.value));
    }
});
document.addEventListener('keydown', (event) => {
    // The slider takes the steps' keys too: its own are the arrows, Home, End and the pages.
    if (event.target.closest('input:not([type=range]), select, textarea') || event.ctrlKey || event.metaKey || event.altKey) {
        return;
    }
    const actions = { '.': () => stepByHand(1), ',': () => stepByHand(-1), p: play, Escape: () => usable() && resetSteps() };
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
    hasTree = false;
    view.clear(sentence);
    element('tree').removeAttribute('data-stale');
    element('text-tree').replaceChildren();
    highlights.pointer = highlights.focus = highlights.step = highlights.caret = null;
    showSource(null);
    stepButtons();
    exportButtons();
}

async function present(text, answer) {
    if (answer.error) {
        // A tree still being drawn is an older text's: it must not land over the refusal.
        view.cancel();
        if (shown === null) {
            view.clear('No tree yet: it is drawn once the expression has no error.');
        }
        showResult({ error: answer.error });
        if (answer.error.at !== null) {
            characterWhere(text, answer.error.at);
        }
        hasTree = false;
        overLimit = false;
        // The steps were the old tree's: it is shown whole, dimmed, as the text is refused.
        resetSteps();
        element('tree').toggleAttribute('data-stale', shown !== null);
        stepButtons();
        exportButtons();
        return true;
    }
    if (answer.tooLarge) {
        showResult({ value: answer.value });
        overLimit = true;
        showNoTree(answer.tooLarge);
        return true;
    }
    resetSteps();
    if (!(await view.show(answer))) {
        return false;
    }
    // The picture, its text and its steps change together, so that nothing of the old tree is
    // left: steps taken on it while this one was drawn go with it.
    highlights.pointer = highlights.focus = highlights.step = highlights.caret = null;
    resetSteps();
    showResult({ value: answer.value });
    shown = answer;
    hasTree = true;
    overLimit = false;
    element('tree').removeAttribute('data-stale');
    showSource(null);
    // A large tree's text in a task after its picture's, unless another tree has come meanwhile.
    if (answer.count > 4000) {
        element('text-tree').replaceChildren();
        await new Promise((resolve) => {
            setTimeout(resolve, 0);
        });
        if (shown !== answer) {
            return false;
        }
    }
    showText(answer.blocks);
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
        overLimit = false;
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

// Each export is of the input: a picture or DOT only of a tree it has, the
// JSON of a refusal too, as evaluate --json prints one.
function exportButtons() {
    const blank = /^[ \t]*$/u.test(input.value);
    for (const format of ['svg', 'png', 'dot']) {
        element(`export-${format}`).disabled = !hasTree;
    }
    element('export-json').disabled = blank;
    const saved = hasTree || blank ? '' : overLimit
        ? "The tree has more nodes than the drawing's limit: only its JSON can be saved."
        : 'The input has no tree to draw: only its JSON can be saved.';
    const linked = unlinked ? 'The expression is too long for a link; a reload keeps it.' : '';
    element('export-status').textContent = [linked, saved].filter(Boolean).join(' ');
}

function exportAs(format) {
    const text = input.value;
    const id = ++exports;
    element('export-status').textContent = `Drawing the ${format.toUpperCase()}…`;
    exportsWaiting.set(id, (blob) => {
        if (blob === null) {
            element('export-status').textContent = `Nothing saved: ${text === '' ? 'the input is empty' : 'the input has no tree'}.`;
            return;
        }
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
    if (unlinked) {
        element('export-status').textContent = 'The expression is too long for a link: nothing is copied.';
        return;
    }
    try {
        await navigator.clipboard.writeText(location.href);
        element('export-status').textContent = 'The link is copied.';
    } catch {
        element('export-status').textContent = 'The link could not be copied here: copy it from the address bar.';
    }
});

// --- The tree's place in the document is where it is seen, so that Tab goes as the eye does:
// right under the value in one column, after the steps' column in two (as style.css lays them out).

const twoColumns = matchMedia('(min-width: 1024px)');
function placePicture() {
    const picture = document.querySelector('.picture');
    const focused = picture.contains(document.activeElement) ? document.activeElement : null;
    if (twoColumns.matches) {
        element('steps').after(picture);
    } else {
        document.querySelector('.entry').after(picture);
    }
    focused?.focus({ preventScroll: true });
}
twoColumns.addEventListener('change', placePicture);
placePicture();

// --- The view's own buttons.

element('zoom-in').addEventListener('click', () => view.zoomBy(1.25));
element('zoom-out').addEventListener('click', () => view.zoomBy(0.8));
element('fit').addEventListener('click', () => view.fit());
element('whole').addEventListener('click', () => view.whole());

// --- The address: the fragment holds the expression, so that a link opens the
// same one; an empty fragment is an empty input, no fragment the sample.

// Chromium keeps no longer address: past it, a reload or a link opens the page without it.
const longestAddress = 2 * 1024 * 1024;
const addressOf = (text) => `#${encodeURIComponent(text)}`;
const linkable = (text) => `${location.origin}${location.pathname}${location.search}`.length + addressOf(text).length <= longestAddress;

function fromAddress() {
    if (!location.href.includes('#')) {
        return sample;
    }
    const fragment = location.hash.slice(1);
    // A text too long for the address is in the page's history entry instead, which a reload keeps.
    if (fragment === '' && typeof history.state?.text === 'string') {
        return history.state.text;
    }
    try {
        return decodeURIComponent(fragment);
    } catch {
        return fragment; // not percent-encoded as this page writes it: taken as it is
    }
}

function typed() {
    unlinked = !linkable(input.value);
    history.replaceState(unlinked ? { text: input.value } : null, '', unlinked ? '#' : addressOf(input.value));
    submit(input.value);
}

function opened() {
    input.value = fromAddress();
    unlinked = !linkable(input.value);
    exampleShown();
    submit(input.value);
}

// The examples menu names the example shown, and none once the text is another.
function exampleShown() {
    const menu = element('examples');
    menu.value = [...menu.options].some((option) => option.value === input.value && option.value !== '') ? input.value : '';
}

input.addEventListener('input', () => {
    exampleShown();
    typed();
});
element('examples').addEventListener('change', (event) => {
    if (event.target.value !== '') {
        input.value = event.target.value;
        typed();
    }
});
window.addEventListener('hashchange', opened);
opened();
