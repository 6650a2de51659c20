// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Parses and evaluates the expression as it is typed, with the project's own
// parser and node classes compiled to WebAssembly, and draws its tree.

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

function render(text) {
    const refusal = element('refusal');
    element('value').textContent = '';
    element('error').textContent = '';
    element('column').textContent = '';
    refusal.hidden = true;
    element('where').hidden = true;
    // As the evaluate command skips a blank line, an empty input shows nothing.
    if (text.trim() === '') {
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
    } else {
        element('value').textContent = String(answer.value);
    }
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
