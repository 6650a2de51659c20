// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The page in a real browser: Chromium driven by playwright-core, the built
// site served by this process on 127.0.0.1. EXPRESSION_WEB_SITE names the
// site's folder, EXPRESSION_WEB_SCREENSHOTS where the pictures go, and
// CHROMIUM the browser when it is not on PATH.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

import { launch, serve } from './browser.mjs';
import { shapes } from './tall-trees.mjs';

const site = process.env.EXPRESSION_WEB_SITE;
const screenshots = process.env.EXPRESSION_WEB_SCREENSHOTS;
const sample = '5 * (10 - 8) + (-(10 / 2))';

describe('the expression tree page', () => {
    let server;
    let browser;
    let context;
    let page;
    let base;
    const requests = [];
    const errors = [];

    // Waits until the page has shown what was last typed.
    const settled = () => page.waitForSelector('body[data-ready]:not([data-busy])', { state: 'attached' });

    // Types TEXT into the input at once, as a paste does, and waits for it to be shown.
    async function fill(expression) {
        await page.fill('#expression', expression);
        await settled();
    }

    // Loads the page for TEXT through its address, as a link does: a new
    // document, not a change of fragment in the one shown.
    async function open(expression) {
        await page.goto('about:blank');
        await page.goto(`${base}#${encodeURIComponent(expression)}`);
        await settled();
    }

    const text = (selector) => page.locator(selector).textContent();

    // Waits for the page's next frames, where a new window width is taken, as a person's Tab would find it.
    const frame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

    // The drawn nodes in document order: [kind, value, mark or null].
    const drawn = () =>
        page.$$eval('#tree .node', (nodes) =>
            nodes.map((node) => [node.dataset.kind, Number(node.dataset.value), node.dataset.mark ?? null]));

    before(async () => {
        assert.ok(site, 'EXPRESSION_WEB_SITE names the built site');
        server = await serve(path.resolve(site));
        base = `http://127.0.0.1:${server.address().port}/`;
        try {
            browser = await launch();
        } catch (error) {
            // Node.js 18 runs no after hook when this one fails: the server would keep the test alive.
            server.close();
            throw error;
        }
        context = await browser.newContext();
        context.on('request', (request) => requests.push(request.url()));
        await newTab();
    });

    // Replaces the page with a new tab of the same context, its errors collected as the first one's.
    async function newTab() {
        await page?.close();
        page = await context.newPage();
        page.on('pageerror', (error) => errors.push(String(error)));
        page.on('console', (message) => {
            if (message.type() === 'error') {
                errors.push(message.text());
            }
        });
    }

    after(async () => {
        await browser?.close();
        server?.close();
    });

    test('without an address fragment it shows the sample expression, with its value', async () => {
        await page.goto(base);
        await page.waitForSelector('body[data-ready]');
        assert.equal(await page.inputValue('#expression'), sample);
        assert.equal(await text('#value'), '5');
        assert.equal(await text('#error'), '');
    });

    test('the sample expression: its value, and its ten nodes drawn in pre-order with their values', async () => {
        await open(sample);
        assert.equal(await text('#value'), '5');
        const nodes = [
            ['PlusExp', 5],
            ['MultiplyExp', 10],
            ['ConstantExp', 5],
            ['MinusExp', 2],
            ['ConstantExp', 10],
            ['ConstantExp', 8],
            ['NegativeExp', -5],
            ['DivideExp', 5],
            ['ConstantExp', 10],
            ['ConstantExp', 2],
        ];
        assert.deepEqual(await drawn(), nodes.map(([kind, value]) => [kind, value, null]));
        // Each box shows its class and its value.
        const labels = await page.$$eval('#tree .node', (groups) => groups.map((group) => group.textContent));
        assert.deepEqual(labels, nodes.map(([kind, value]) => `${kind}${value}`));
        // The text tree, a line a node in the same order, with the root unindented.
        const lines = (await text('#text-tree')).trimEnd().split('\n');
        assert.equal(lines.length, nodes.length);
        lines.forEach((line, index) => assert.ok(line.includes(nodes[index][0]), line));
        assert.match(lines[0], /^PlusExp\b.*\b5$/u);
    });

    test('a wrapped result and a zero divisor are marked on their node alone', async () => {
        // [text, index of the marked node in pre-order, its mark, its value]
        const cases = [
            ['2147483647 + 1', 0, 'wrapped', -2147483648],
            ['-2147483647 - 2', 0, 'wrapped', 2147483647],
            ['65536 * 65536', 0, 'wrapped', 0],
            ['(-2147483647 - 1) / -1', 0, 'wrapped', -2147483648],
            ['7 / (3 - 3)', 0, 'zero-divisor', 0],
            ['1 + 7 / 0', 2, 'zero-divisor', 0],
        ];
        for (const [expression, index, mark, value] of cases) {
            await fill(expression);
            const nodes = await drawn();
            assert.deepEqual(nodes[index].slice(1), [value, mark], expression);
            assert.deepEqual(nodes.filter((node) => node[2] !== null).length, 1, expression);
            const words = await page.locator('#tree .node').nth(index).locator('.note').textContent();
            assert.ok((await text('#text-tree')).includes(words), expression);
            // The mark's words fit in the node's box.
            const [note, frame] = await page.locator('#tree .node').nth(index).evaluate((node) =>
                [node.querySelector('.note').getBBox().width, node.querySelector('rect').getBBox().width]);
            assert.ok(note < frame, `${expression}: ${note} in ${frame}`);
        }
    });

    test('a tree over the size limit is not drawn, and says why', async () => {
        // 100 sums of 100 ones, added up: 19,999 nodes, 200 levels high.
        const sums = Array.from({ length: 100 }, () => `(${Array(100).fill('1').join('+')})`).join('+');
        await fill(`-(${sums})`);
        assert.equal(await text('#value'), '-10000');
        assert.equal(await page.locator('#tree .node').count(), 20000);
        await fill(`--(${sums})`);
        assert.equal(await text('#value'), '10000');
        assert.equal(await page.locator('#tree .node').count(), 0);
        assert.equal(await text('#tree'), 'tree too large to show: 20001 nodes exceed the limit of 20000');
        assert.equal(await text('#text-tree'), '');
        // The tree exists, so the exports say it is too large, not that there is none.
        assert.equal(await text('#export-status'), "The tree has more nodes than the drawing's limit: only its JSON can be saved.");
        await fill('1 +');
        assert.equal(await text('#export-status'), 'The input has no tree to draw: only its JSON can be saved.');
    });

    test("values are the node classes' 32-bit arithmetic", async () => {
        const cases = [
            ['2147483647 + 1', '-2147483648'],
            ['-2147483648 - 1', '2147483647'],
            ['65536 * 65536', '0'],
            ['-(-2147483648)', '-2147483648'],
            ['7 / -2', '-3'],
            ['-2147483648 / -1', '-2147483648'],
            ['7 / (3 - 3)', '0'],
            ['--5', '5'],
        ];
        for (const [expression, value] of cases) {
            await fill(expression);
            assert.equal(await text('#value'), value, expression);
            assert.equal(await text('#error'), '', expression);
        }
    });

    test('a refusal shows its message, and marks its column under the text', async () => {
        // [text, message, column from 0]
        const cases = [
            ['1 +', 'expected an operand', 3],
            ['(1 + 2', "expected ')'", 6],
            ['1 2', 'expected an operator', 2],
            ['(1 2)', "expected an operator or ')'", 3],
            ['1)', "unmatched ')'", 1],
            ['1 $ 2', "unexpected character '$'", 2],
            ['1 × 2', "unexpected character '×' (U+00D7); type * for times", 2],
            ['7 \u2212 2', "unexpected character '\u2212' (U+2212); type - for minus", 2],
            ['\u00a0', "unexpected character '\u00a0' (U+00A0); type a space", 0],
            ['1 + 😀', "unexpected character '😀' (U+1F600)", 4],
            ['1\u202e', 'unexpected character U+202E', 1],
            ['\t2147483648', 'number out of range', 1],
            ['1 + 012', 'leading zero in a number', 4],
        ];
        // A refused text draws no tree of its own: the last good one stays, dimmed.
        await fill('6 * 7');
        const good = await drawn();
        for (const [expression, message, column] of cases) {
            await fill(expression);
            assert.equal(await text('#error'), message, expression);
            assert.equal(await text('#value'), '', expression);
            assert.deepEqual(await drawn(), good, expression);
            assert.ok(await page.isVisible('#tree[data-stale]'), expression);
            assert.equal(await page.getAttribute('#expression', 'aria-invalid'), 'true', expression);
            assert.ok(await page.isVisible('#where'), expression);
            const [shown, caret] = (await text('#where')).split('\n');
            // Past the end, the marked character is a space.
            assert.equal(shown, column < expression.length ? expression : `${expression} `, expression);
            assert.equal(caret, `${expression.slice(0, column).replace(/[^\t]/gu, ' ')}^`, expression);
            // The whole character, one beyond the Basic Multilingual Plane too.
            assert.equal(await text('#where mark'), [...expression.slice(column)][0] ?? ' ', expression);
        }
    });

    test('a refusal on a page that never had a tree says in the tree box that there is none yet', async () => {
        const none = 'No tree yet: it is drawn once the expression has no error.';
        await open('1 +');
        assert.deepEqual([await text('#tree'), await page.isVisible('#tree[data-stale]')], [none, false]);
        // A tree replaces the sentence, and a later refusal dims that tree instead.
        await fill('1 + 2');
        await fill('1 + 2 +');
        assert.deepEqual([await page.locator('#tree .node').count(), await page.isVisible('#tree[data-stale]')], [3, true]);
        await fill('');
        await fill('(');
        assert.equal(await text('#tree'), none);
    });

    test('a blank input shows neither a value nor a refusal', async () => {
        for (const expression of ['', ' \t ']) {
            await fill(expression);
            assert.equal(await text('#value'), '', JSON.stringify(expression));
            assert.equal(await text('#error'), '', JSON.stringify(expression));
        }
    });

    test('typing updates the value at every keystroke and keeps the expression in the address', async () => {
        await open('');
        await fill('');
        await page.focus('#expression');
        const steps = [
            ['1', '1', ''],
            ['+', '', 'expected an operand'],
            ['2', '3', ''],
        ];
        for (const [key, value, error] of steps) {
            await page.keyboard.type(key);
            await settled();
            assert.equal(await text('#value'), value, key);
            assert.equal(await text('#error'), error, key);
        }
        assert.equal(new URL(page.url()).hash, `#${encodeURIComponent('1+2')}`);
        // In one column, Tab leaves the input for the tree's text and then the drawn tree, each scrolling from the keyboard.
        await page.setViewportSize({ width: 390, height: 844 });
        await frame();
        await page.focus('#expression');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'source');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'tree');
        await page.setViewportSize({ width: 1280, height: 720 });
    });

    test('Tab goes down the left column and then to the tree at 1280 pixels, and from the value to the tree at 390', async () => {
        // Where each Tab stop from the input to the exports is: in the steps or in the tree's column.
        const stops = async () => {
            await page.focus('#expression');
            const found = [];
            for (let press = 0; press < 40; press += 1) {
                await page.keyboard.press('Tab');
                const place = await page.evaluate(() => {
                    const at = document.activeElement;
                    return at.closest('#steps') ? 'steps' : at.closest('.picture') ? 'tree' : at.closest('main') ? 'after' : 'outside';
                });
                if (place === 'after' || place === 'outside') {
                    break;
                }
                if (found.at(-1) !== place) {
                    found.push(place);
                }
            }
            return found;
        };
        await page.setViewportSize({ width: 1280, height: 800 });
        await open(sample);
        await page.click('#step');
        assert.deepEqual(await stops(), ['steps', 'tree']);
        await page.setViewportSize({ width: 390, height: 844 });
        await frame();
        assert.deepEqual(await stops(), ['tree', 'steps']);
        // The focus stays where it was when the window changes between one column and two.
        await page.focus('#fit');
        await page.setViewportSize({ width: 1280, height: 800 });
        await frame();
        assert.equal(await page.evaluate(() => document.activeElement.id), 'fit');
    });

    test('a link with an expression in its fragment opens it, and a new fragment replaces it', async () => {
        await open('2147483647 + 1');
        assert.equal(await page.inputValue('#expression'), '2147483647 + 1');
        assert.equal(await text('#value'), '-2147483648');
        assert.deepEqual((await drawn())[0], ['PlusExp', -2147483648, 'wrapped']);
        await page.evaluate(() => {
            location.hash = encodeURIComponent('6 * 7');
        });
        await page.waitForFunction(() => document.getElementById('expression').value === '6 * 7');
        await settled();
        assert.equal(await text('#value'), '42');
    });

    test('a flat sum of 10,000 terms and a chain of 20,000 negations are evaluated and drawn, and a taller tree refused', async () => {
        await fill(Array(10_000).fill('1').join(' + '));
        assert.equal(await text('#error'), '');
        assert.equal(await text('#value'), '10000');
        assert.equal(await page.locator('#tree .node').count(), 19_999);
        // The text tree folds a deep line's indentation into a count, so it grows with the nodes alone.
        assert.ok((await text('#text-tree')).length < 4_000_000);
        // The tallest tree it can draw, a chain of 20,000 negations, and one level more.
        await fill(`${'-'.repeat(19_999)}1`);
        assert.equal(await text('#error'), '');
        assert.equal(await text('#value'), '-1');
        assert.equal(await page.locator('#tree .node').count(), 20_000);
        await fill(`${'-'.repeat(20_000)}1`);
        assert.equal(await text('#error'), 'tree too high: height 20001 exceeds the limit of 20000');
    });

    test("a tree of any shape up to 6,000 levels is taken, and a taller one the browser's stack cannot hold says so", async () => {
        for (const [shape, make] of Object.entries(shapes)) {
            await fill(make(6000));
            assert.deepEqual([await text('#error'), /^-?\d+$/u.test(await text('#value'))], ['', true], shape);
        }
        await fill(shapes['left and right by turns'](20_000));
        assert.equal(await text('#error'), "tree too high for this browser's stack, which holds every tree up to 6000 levels");
    });

    // A sum of N ones: N - 1 PlusExp nodes leaning left, N levels high.
    const sum = (terms) => Array(terms).fill('1').join(' + ');

    // The rectangle of each selector's first element, in the window.
    const rectangle = (selector) =>
        page.$eval(selector, (found) => {
            const { left, top, right, bottom } = found.getBoundingClientRect();
            return { left, top, right, bottom };
        });
    const inside = (inner, outer) =>
        inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;

    test('the tree opens with its root in view, readable at 390 pixels, whole at 1280', async () => {
        for (const width of [1280, 390]) {
            await page.setViewportSize({ width, height: 800 });
            for (const [expression, whole] of [[sample, width === 1280], [sum(60), false]]) {
                await open(expression);
                const box = await rectangle('#tree');
                assert.ok(inside(await rectangle('#tree .node:first-child rect'), box), `${width}: ${expression}`);
                const heights = await page.$$eval('#tree .node.shown .kind', (names) =>
                    names.map((name) => name.getBoundingClientRect().height));
                assert.ok(heights.length > 0 && heights.every((height) => height >= 10), `${width}: ${heights}`);
                if (whole) {
                    const nodes = await page.$$eval('#tree .node rect', (rects) =>
                        rects.map((rect) => rect.getBoundingClientRect().toJSON()));
                    assert.equal(nodes.length, 10);
                    nodes.forEach((node, index) => assert.ok(inside(node, box), `${width}: node ${index}`));
                }
                assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `${width}`);
            }
        }
        // At 1280×800 the tree, Step and the code are all in view as the page opens.
        await page.setViewportSize({ width: 1280, height: 800 });
        await open(sample);
        const shownArea = { left: 0, top: 0, right: 1280, bottom: 800 };
        for (const selector of ['#tree', '#step', '#code']) {
            assert.ok(inside(await rectangle(selector), shownArea), selector);
        }
        await page.setViewportSize({ width: 1280, height: 800 });
    });

    test('a node highlights its text, and the caret highlights the deepest node that holds it', async () => {
        await open(sample);
        // Each node's span, in pre-order: a node's own parentheses are outside it, its operands' inside.
        const spans = ['5 * (10 - 8) + (-(10 / 2))', '5 * (10 - 8)', '5', '10 - 8', '10', '8', '-(10 / 2)', '10 / 2',
            '10', '2'];
        const given = await page.$$eval('#tree .node', (nodes) => nodes.map((node) => node.dataset.span.split(' ').map(Number)));
        assert.deepEqual(given.map(([begin, end]) => sample.slice(begin, end)), spans);
        const node = (index) => page.locator('#tree .node').nth(index);
        await node(3).hover();
        assert.equal(await text('#source mark'), '10 - 8');
        assert.equal(await page.locator('#source mark').count(), 1);
        assert.equal(await text('#source'), sample);
        await page.mouse.move(0, 0);
        await node(6).focus();
        assert.equal(await text('#source mark'), '-(10 / 2)');
        // [caret, the node highlighted]: inside a literal, just after one, between tokens, in its own parentheses.
        const carets = [[0, 2], [1, 2], [6, 4], [8, 3], [14, 0], [17, 6], [22, 7], [26, 0]];
        for (const [caret, index] of carets) {
            await page.focus('#expression');
            await page.evaluate((at) => document.getElementById('expression').setSelectionRange(at, at), caret);
            await page.waitForFunction((want) => document.querySelector('#tree .node.highlight')?.dataset.span === want,
                given[index].join(' '));
            assert.equal(await text('#source mark'), spans[index], `caret at ${caret}`);
        }
    });

    test("a node's name for assistive technology has its class, its value and its text, a long one cut as the calls in progress cut it", async () => {
        const long = sum(60);
        // [text, the root's name]
        const cases = [
            [sample, `PlusExp, 5: ${sample}`],
            [long, `PlusExp, 60: ${long.slice(0, 47)}…`],
        ];
        for (const [expression, name] of cases) {
            await open(expression);
            assert.equal(await page.getAttribute('#tree .node:first-child', 'aria-label'), name, expression);
        }
    });

    // The steps the node classes make, from the pre-order kinds alone: a
    // node is called, its operands are evaluated in order, then it returns.
    function walk(nodes) {
        const arity = { ConstantExp: 0, NegativeExp: 1 };
        const steps = [];
        let next = 0;
        const visit = () => {
            const index = next++;
            steps.push(['call', index, null]);
            for (let operand = 0; operand < (arity[nodes[index][0]] ?? 2); operand += 1) {
                visit();
            }
            steps.push(['return', index, nodes[index][1]]);
        };
        visit();
        return steps;
    }

    const traced = () =>
        page.$$eval('#trace li', (items) =>
            items.map((item) => [item.dataset.event, Number(item.dataset.node),
                item.dataset.value === undefined ? null : Number(item.dataset.value)]));
    const classed = (name) =>
        page.$$eval(`#tree .node.${name}`, (nodes) => nodes.map((node) => [...node.parentNode.children].indexOf(node)));

    test("stepping goes through evaluate's calls and returns in the node classes' order", async () => {
        await open('1 + 2');
        for (let step = 0; step < 6; step += 1) {
            await page.click('#step');
        }
        assert.deepEqual(await traced(), [['call', 0, null], ['call', 1, null], ['return', 1, 1], ['call', 2, null],
            ['return', 2, 2], ['return', 0, 3]]);
        assert.ok(await page.isDisabled('#step'));
        for (const expression of [sample, '2147483647 + 1', '7 / (3 - 3)', '-2147483648 / -1', '---7', '1 - (2 - (3 - 4))',
            '(1 + 2) * (3 - 4) / -5']) {
            await open(expression);
            const expected = walk(await drawn());
            await page.evaluate((steps) => {
                for (let step = 0; step < steps; step += 1) {
                    document.getElementById('step').click();
                }
            }, expected.length);
            assert.deepEqual(await traced(), expected, expression);
            const words = await page.$$eval('#trace li', (items) => items.map((item) => item.textContent));
            words.forEach((said, index) => assert.ok(said.length > 10 && !said.includes('undefined'), `${expression}: ${said}`));
        }
        // Midway through the sample: the node evaluating, those returned, and Back undoing one step.
        await open(sample);
        await page.locator('#tree').focus();
        for (let step = 0; step < 4; step += 1) {
            await page.keyboard.press('.');
        }
        assert.deepEqual([await classed('current'), await classed('returned')], [[1], [2]]);
        const hidden = await page.$$eval('#tree .node .value', (values) => values.map((value) => getComputedStyle(value).visibility));
        assert.deepEqual(hidden.slice(0, 3), ['hidden', 'hidden', 'visible']);
        await page.click('#back');
        assert.deepEqual([await classed('current'), await classed('returned')], [[2], []]);
        assert.equal(await page.locator('#trace li').count(), 3);
        await page.keyboard.press('Escape');
        assert.deepEqual([await classed('current'), await classed('returned'), await traced()], [[], [], []]);
    });

    test("each step's words say what it worked out, and each call in progress what it has", async () => {
        // [text, steps taken, the last step's words, the innermost call's words or null]
        const cases = [
            ['-5', 1, 'evaluate() is called on the root, a NegativeExp, for -5', 'NegativeExp for -5: no operand yet'],
            ['-5', 2, 'NegativeExp calls evaluate() on its operand, a ConstantExp, for 5', 'ConstantExp for 5: returns its number'],
            ['-5', 4, 'NegativeExp works out -(5) and returns -5', null],
            ['--5', 5, 'NegativeExp works out -(5) and returns -5', 'NegativeExp for --5: has -5'],
            ['--5', 6, 'NegativeExp works out -(-5) and returns 5', null],
            ['7 - -2', 7, 'NegativeExp works out -(2) and returns -2', 'MinusExp for 7 - -2: has 7 and -2'],
            ['7 - -2', 8, 'MinusExp works out 7 - (-2) and returns 9', null],
            ['2147483647 + 1', 6, 'PlusExp works out 2147483647 + 1 and returns -2147483648: wrapped', null],
        ];
        for (const [expression, steps, said, calling] of cases) {
            await open(expression);
            await scrubTo(steps);
            const last = (list) => page.$$eval(`${list} li:last-child`, (items) => items[0]?.textContent ?? null);
            assert.deepEqual([await last('#trace'), await last('#stack')], [said, calling], `${expression}, step ${steps}`);
        }
    });

    // The node classes' source, which the page shows a class of while stepping.
    const classesSource = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'expression', 'expression.cpp');

    test("the code shown is each class's evaluate, however the node classes' source is laid out", async () => {
        const extract = path.join(path.dirname(classesSource), '..', 'web', 'extract-code.mjs');
        const folder = await mkdtemp(path.join(tmpdir(), 'extract-code-'));
        // Runs the build's extraction over SOURCE: its code, or the failure's words.
        const extracted = async (name, source) => {
            await writeFile(path.join(folder, `${name}.cpp`), source);
            try {
                await promisify(execFile)(process.execPath, [extract, path.join(folder, `${name}.cpp`), path.join(folder, `${name}.js`)]);
            } catch (error) {
                return error.stderr;
            }
            return (await import(pathToFileURL(path.join(folder, `${name}.js`)))).code;
        };
        // The tokens of each function, whatever the layout and the comments.
        const tokens = (code) => Object.fromEntries(Object.entries(code).map(([kind, { lines }]) =>
            [kind, lines.map((line) => line.replace(/\/\/.*$/u, '')).join('').replace(/\s+/gu, '')]));
        try {
            const source = await readFile(classesSource, 'utf8');
            const as = tokens(await extracted('as-is', source));
            assert.deepEqual(Object.keys(as).sort(), ['ConstantExp', 'DivideExp', 'MinusExp', 'MultiplyExp', 'NegativeExp', 'PlusExp']);
            const layouts = {
                'lines ending in CR LF': source.replace(/\n/gu, '\r\n'),
                'braces on the line of the head': source.replace(/\) const\n\{/gu, ') const {'),
                'in an indented namespace': `namespace outer {\n${source.replace(/^/gmu, '    ')}\n}\n`,
                'a one-line body with a comment after it': source.replace(/(ConstantExp::evaluate\(\) const \{ return value; \})/u,
                    '$1 // the literal itself'),
                'a comment naming a head first': `// PlusExp::evaluate() const {, for instance\n/* MinusExp::evaluate() const {\n */\n${source}`,
            };
            for (const [layout, text] of Object.entries(layouts)) {
                assert.notEqual(text, source, layout);
                assert.deepEqual(tokens(await extracted(layout.replace(/\W+/gu, '-'), text)), as, layout);
            }
            // A body that never ends stops the build, with where it starts.
            assert.match(await extracted('unended', source.replace(/\n\}\n\nMinusExp::/u, '\n\nMinusExp::')),
                /PlusExp::evaluate from line \d+ does not end/u);
        } finally {
            await rm(folder, { recursive: true });
        }
    });

    // Moves the slider to AT, as a drag does.
    const scrubTo = (at) => page.$eval('#scrub', (scrub, to) => {
        scrub.value = String(to);
        scrub.dispatchEvent(new Event('input', { bubbles: true }));
    }, at);

    test('at each step of the sample: the code running, the calls in progress, the span, and only returned values', async () => {
        const source = (await readFile(classesSource, 'utf8')).split('\n');
        await open(sample);
        const nodes = await drawn();
        const spans = await page.$$eval('#tree .node', (found) => found.map((node) => node.dataset.span.split(' ').map(Number)));
        const arity = { ConstantExp: 0, NegativeExp: 1 };
        const steps = walk(nodes);
        const stack = [];
        const returned = new Set();
        const got = new Map(); // a call's operand values so far
        for (let at = 1; at <= steps.length; at += 1) {
            const [event, index] = steps[at - 1];
            if (event === 'call') {
                stack.push(index);
                got.set(index, []);
            } else {
                stack.pop();
                returned.add(index);
                if (stack.length > 0) {
                    got.get(stack[stack.length - 1]).push(nodes[index][1]);
                }
            }
            await page.click('#step');
            const shownStack = await page.$$eval('#stack li', (items) => items.map((item) => [Number(item.dataset.node), item.dataset.operands]));
            assert.deepEqual(shownStack, stack.map((node) => [node, got.get(node).join(' ')]), `step ${at}: stack`);
            // The class's evaluate, line for line as in the source, and the line it runs.
            const top = stack.length > 0 ? stack[stack.length - 1] : 0;
            const kind = nodes[top][0];
            const lines = await page.$$eval('#code li', (items) => items.map((item) => item.textContent));
            const first = source.findIndex((line) => line.includes(`${kind}::evaluate() const`));
            assert.deepEqual(lines, source.slice(first, first + lines.length), `step ${at}: ${kind}`);
            assert.ok(lines.at(-1) === '}' || lines.length === 1, `step ${at}: the whole function`);
            const current = await page.$$eval('#code li', (items) => items.findIndex((item) => item.classList.contains('current')));
            // Marked for assistive technology too, not by its colour alone.
            assert.deepEqual(await page.$$eval('#code li', (items) => items.map((item) => item.getAttribute('aria-current'))),
                lines.map((_, line) => (line === current ? 'step' : null)), `step ${at}: the line running, for a screen reader`);
            const operandsDone = stack.length > 0 ? got.get(top).length : arity[kind] ?? 2;
            const calls = lines.flatMap((line, number) => (line.includes('->evaluate()') ? [number] : []));
            const returns = lines.findIndex((line) => /\breturn\b/u.test(line));
            assert.equal(current, calls[operandsDone] ?? returns, `step ${at}: the line running in ${kind}`);
            // The span of the call in progress, and nothing of a value before its return.
            // Read at once: a locator would wait its 30 s for a mark that is rightly not there.
            assert.equal(await page.$$eval('#source mark', (marks) => marks[0]?.textContent ?? null),
                stack.length > 0 ? sample.slice(...spans[top]) : null, `step ${at}: span`);
            const seen = await page.$$eval('#tree .node', (found) => found.map((node) =>
                getComputedStyle(node.querySelector('.value')).visibility === 'visible'));
            assert.deepEqual(seen, nodes.map((_, node) => returned.has(node)), `step ${at}: values seen`);
            assert.equal(await page.isVisible('#value'), at === steps.length, `step ${at}: the value`);
            if (stack.length > 0) {
                assert.equal(await page.$eval('#tree .node.current rect', (rect) => getComputedStyle(rect).strokeWidth), '4px',
                    `step ${at}: the current call drawn as such`);
            }
        }
        // The slider goes to any step and back, the same as stepping there.
        for (const at of [7, 3, 20, 0, 12]) {
            await scrubTo(at);
            assert.deepEqual(await traced(), steps.slice(0, at), `slider at ${at}`);
            assert.deepEqual(await classed('returned'), steps.slice(0, at).filter(([event]) => event === 'return').map(([, node]) => node).sort((a, b) => a - b));
        }
        await page.click('#last');
        assert.equal(await page.inputValue('#scrub'), String(steps.length));
        assert.ok(await page.isVisible('#value'));
        // A zero divisor's mark is not seen, in its words or its box, before its node returns.
        await open('7 / (3 - 3)');
        const look = () => page.$eval('#tree .node', (node) => [getComputedStyle(node.querySelector('.note')).visibility,
            getComputedStyle(node.querySelector('rect')).fill]);
        const marked = await look();
        for (const at of [1, 2, 5]) {
            await scrubTo(at);
            const seen = await look();
            assert.equal(seen[0], 'hidden', `step ${at}: the mark's words`);
            assert.notEqual(seen[1], marked[1], `step ${at}: the mark's colour`);
        }
        await page.click('#last');
        assert.deepEqual(await look(), marked);
    });

    test('the keyboard alone steps to the end and back without losing its place, and the slider takes the steps keys', async () => {
        await open('1 + 2');
        const focused = () => page.evaluate(() => document.activeElement.id);
        await page.focus('#step');
        for (let step = 0; step < 6; step += 1) {
            await page.keyboard.press('Enter');
        }
        // Step is off at the last step: the keyboard is on Back, which undoes it.
        assert.deepEqual([await page.inputValue('#scrub'), await focused()], ['6', 'back']);
        await page.keyboard.press('Enter');
        assert.equal(await page.inputValue('#scrub'), '5');
        await page.focus('#reset');
        await page.keyboard.press('Space');
        assert.deepEqual([await page.inputValue('#scrub'), await focused()], ['0', 'step']);
        await page.focus('#last');
        await page.keyboard.press('Enter');
        assert.deepEqual([await page.inputValue('#scrub'), await focused()], ['6', 'back']);
        // On the slider: its arrows, and the page's Step, Back and Reset keys.
        await page.focus('#scrub');
        await page.keyboard.press('Home');
        await page.keyboard.press('ArrowRight');
        await page.keyboard.press('.');
        assert.equal(await page.inputValue('#scrub'), '2');
        await page.keyboard.press(',');
        assert.equal(await page.inputValue('#scrub'), '1');
        await page.keyboard.press('Escape');
        assert.deepEqual([await page.inputValue('#scrub'), await page.locator('#trace li').count()], ['0', 0]);
        // Back while playing takes over from Play: the steps stay where Back left them.
        await page.selectOption('#speed', 'fast');
        await page.focus('#play');
        await page.keyboard.press('Enter');
        await page.keyboard.press(',');
        await page.waitForTimeout(600);
        assert.deepEqual([await page.inputValue('#scrub'), await page.getAttribute('#play', 'aria-pressed')], ['0', 'false']);
        await page.selectOption('#speed', 'normal');
    });

    test('on a phone, stepping from the keyboard, the node evaluating, Step and the line running are seen together', async () => {
        // Whether SELECTOR's element is in the window and seen there, not under the tree or off its box.
        const seen = (selector) => page.$eval(selector, (found) => {
            const { left, top, right, bottom } = found.getBoundingClientRect();
            const box = found.closest('#tree')?.getBoundingClientRect() ?? found.getBoundingClientRect();
            const shown = { left: Math.max(left, box.left, 0), top: Math.max(top, box.top, 0),
                right: Math.min(right, box.right, innerWidth), bottom: Math.min(bottom, box.bottom, innerHeight) };
            if (shown.left >= shown.right || shown.top >= shown.bottom) {
                return false;
            }
            const hit = document.elementFromPoint((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
            return hit !== null && found.contains(hit);
        });
        for (const [width, height] of [[390, 844], [320, 640]]) {
            await page.setViewportSize({ width, height });
            await open(sample);
            await page.focus('#expression');
            for (let press = 0; press < 40 && (await page.evaluate(() => document.activeElement.id)) !== 'step'; press += 1) {
                await page.keyboard.press('Tab');
            }
            for (let step = 1; step <= 7; step += 1) {
                await page.keyboard.press('Enter');
                const found = { node: await seen('#tree .node.current'), step: await seen('#step'), line: await seen('#code li.current'),
                    wide: await page.evaluate(() => document.documentElement.scrollWidth > innerWidth) };
                assert.deepEqual(found, { node: true, step: true, line: true, wide: false }, `${width}×${height}, step ${step}`);
            }
            // Back into the tree, Tab brings the node it reaches into the box's view.
            await page.focus('#zoom-in');
            await page.keyboard.press('Shift+Tab');
            assert.ok(await seen('#tree .node:focus'), `${width}×${height}: the node Tab reached`);
        }
        await page.setViewportSize({ width: 1280, height: 800 });
    });

    test('no sequence of steps, refusals, examples and edits freezes the page', async () => {
        // Each answers within a second, or the page has stopped answering.
        const alive = () => Promise.race([page.evaluate(() => true),
            new Promise((_, reject) => setTimeout(() => reject(new Error('the page stopped answering')), 1000))]);
        const sequences = {
            'a refusal, then an edit back': [['step'], ['type', ' +'], ['press', 'Backspace'], ['press', 'Backspace']],
            'a refusal, then Escape': [['step'], ['step'], ['type', ' *'], ['escape'], ['press', 'Backspace'], ['press', 'Backspace']],
            'a refusal, then an example': [['step'], ['type', '+'], ['example', '7 / (3 - 3)']],
            'a refusal, then a cleared input': [['step'], ['type', '('], ['clear']],
            'steps, then an example': [['step'], ['step'], ['step'], ['example', '2147483647 + 1']],
        };
        for (const [name, actions] of Object.entries(sequences)) {
            await open(sample);
            for (const [action, argument] of actions) {
                if (action === 'step') {
                    await page.click('#step');
                } else if (action === 'type') {
                    await page.focus('#expression');
                    await page.keyboard.press('End');
                    await page.keyboard.type(argument);
                } else if (action === 'press') {
                    await page.keyboard.press(argument);
                } else if (action === 'escape') {
                    await page.locator('#tree').focus();
                    await page.keyboard.press('Escape');
                    await page.focus('#expression');
                    await page.keyboard.press('End');
                } else if (action === 'example') {
                    await page.selectOption('#examples', argument);
                } else {
                    await page.fill('#expression', '');
                }
                await alive();
                await settled();
            }
            assert.equal(await page.locator('#trace li').count(), 0, name);
            assert.equal(await page.inputValue('#scrub'), '0', name);
        }
    });

    test('a refusal typed mid-step, or while playing, leaves no step of the old tree shown as if current', async () => {
        // What the steps show: the status, the steps so far, the calls, the code, the slider, the tree's marks.
        const panel = () => page.evaluate(() => ({
            status: document.getElementById('step-status').textContent,
            trace: document.querySelectorAll('#trace li').length,
            stack: document.querySelectorAll('#stack li').length,
            code: document.querySelectorAll('#code li').length,
            scrub: document.getElementById('scrub').value,
            marked: document.querySelectorAll('#tree .node.current, #tree .node.waiting, #tree .node.returned').length,
            stepping: document.querySelectorAll('[data-stepping]').length,
        }));
        const refused = { status: 'No steps while the expression has an error: they start again once it has none.',
            trace: 0, stack: 0, code: 0, scrub: '0', marked: 0, stepping: 0 };
        for (const playing of [false, true]) {
            await open(sample);
            await page.selectOption('#speed', 'fast');
            if (playing) {
                await page.click('#play');
                await page.waitForFunction(() => Number(document.getElementById('scrub').value) >= 3);
            } else {
                for (let step = 0; step < 5; step += 1) {
                    await page.click('#step');
                }
            }
            await page.focus('#expression');
            await page.keyboard.press('End');
            await page.keyboard.type(' +');
            await settled();
            assert.deepEqual(await panel(), refused, playing ? 'playing' : 'stepped');
            assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'false');
            // The text parsed again: its steps start afresh.
            await page.keyboard.press('Backspace');
            await page.keyboard.press('Backspace');
            await settled();
            assert.equal((await panel()).status, 'Step through evaluate call by call: Step (.), Back (,), Play (p), Reset (Escape), or the slider to any step.');
            assert.ok(await page.isEnabled('#step'));
        }
        await page.selectOption('#speed', 'normal');
    });

    test('a large tree drawn over frames keeps no steps of the tree before it, and does not land over a refusal typed meanwhile', async () => {
        // 100 sums of 100 ones, added up and negated: 20,000 nodes, drawn a batch a frame.
        const large = `-(${Array.from({ length: 100 }, () => `(${Array(100).fill('1').join('+')})`).join('+')})`;
        const typeNow = (expression) => page.evaluate((typed) => {
            const input = document.getElementById('expression');
            input.value = typed;
            input.dispatchEvent(new Event('input', { bubbles: true }));
        }, expression);
        // Steps on the sample while the large tree is being drawn.
        await open(sample);
        await typeNow(large);
        await page.waitForSelector('#tree svg.building', { state: 'attached' });
        await page.evaluate(() => ['step', 'step', 'step'].forEach((id) => document.getElementById(id).click()));
        await settled();
        assert.equal(await page.locator('#tree .node').count(), 20000);
        assert.deepEqual([await page.inputValue('#scrub'), await page.getAttribute('#scrub', 'max'), await page.locator('#trace li').count()],
            ['0', '40000', 0]);
        await page.click('#step');
        assert.match(await text('#step-status'), /^Step 1 of 40000: evaluate\(\) is called on the root, a NegativeExp/u);
        // A refusal typed while the large tree is being drawn.
        await open('6 * 7');
        await typeNow(large);
        await page.waitForSelector('#tree svg.building', { state: 'attached' });
        await typeNow(`${large} +`);
        await settled();
        assert.deepEqual([await text('#error'), await text('#value'), await page.getAttribute('#expression', 'aria-invalid')],
            ['expected an operand', '', 'true']);
        assert.ok(await page.isDisabled('#export-svg'));
        // The last tree stays, dimmed, as the picture, its text and its spans alike.
        assert.deepEqual([await page.locator('#tree[data-stale] .node').count(), await text('#source')], [3, '6 * 7']);
    });

    test('under a refusal, the exports of a tree are off, and the JSON is the refusal', async () => {
        await open('1 + 2');
        await page.focus('#expression');
        await page.keyboard.press('End');
        await page.keyboard.type(' *');
        await settled();
        for (const format of ['svg', 'png', 'dot']) {
            assert.ok(await page.isDisabled(`#export-${format}`), format);
        }
        const json = JSON.parse((await download('#export-json')).toString());
        assert.equal(json.text, '1 + 2 *');
        assert.equal(json.refusal.message, 'expected an operand');
    });

    test("the caret's node is brought into view, and its text into the text's box", async () => {
        await page.setViewportSize({ width: 1280, height: 800 });
        const terms = Array.from({ length: 120 }, (_, index) => index + 1).join(' + ');
        await open(terms);
        await page.focus('#expression');
        await page.keyboard.press('Home');
        for (let step = 0; step < 6; step += 1) {
            await page.keyboard.press('ArrowRight');
        }
        await page.waitForFunction(() => document.querySelector('#source mark')?.textContent === '1 + 2 + 3');
        await page.waitForFunction(() => document.querySelector('#tree .node.highlight.shown'));
        assert.ok(inside(await rectangle('#tree .node.highlight rect'), await rectangle('#tree')), 'the node in view');
        assert.ok(inside(await rectangle('#source mark'), await rectangle('#source')), 'the mark in its box');
        // The last terms' text is at the end of the box, which scrolls to it.
        await page.keyboard.press('End');
        await page.waitForFunction(() => document.querySelector('#source mark')?.textContent === '120');
        assert.ok(inside(await rectangle('#source mark'), await rectangle('#source')), 'the last term in the box');
    });

    test('the wheel scrolls the page, with Ctrl it zooms the tree, and a drag on a touch screen pans it', async () => {
        await page.setViewportSize({ width: 1280, height: 600 });
        await open(sum(60));
        const transform = () => page.$eval('#tree .view', (view) => view.getAttribute('transform'));
        const before = await transform();
        const box = await rectangle('#tree');
        await page.mouse.move((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        await page.mouse.wheel(0, 300);
        await page.waitForFunction(() => scrollY > 0);
        assert.equal(await transform(), before);
        await page.keyboard.down('Control');
        await page.mouse.wheel(0, -200);
        await page.keyboard.up('Control');
        await page.waitForFunction((old) => document.querySelector('#tree .view').getAttribute('transform') !== old, before);
        await page.setViewportSize({ width: 1280, height: 800 });
        // On a touch screen, a one-finger drag on the tree pans it, and the page stays.
        const touch = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
        const phone = await touch.newPage();
        await phone.goto(`${base}#${encodeURIComponent(sample)}`);
        await phone.waitForSelector('body[data-ready]:not([data-busy])', { state: 'attached' });
        const opened = await phone.$eval('#tree .view', (view) => view.getAttribute('transform'));
        const tree = await phone.$eval('#tree', (found) => found.getBoundingClientRect().toJSON());
        const session = await touch.newCDPSession(phone);
        const [x, y] = [tree.left + tree.width / 2, tree.top + 100];
        await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
        for (let move = 1; move <= 5; move += 1) {
            await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: x + move * 20, y: y + move * 10 }] });
        }
        await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        const panned = await phone.$eval('#tree .view', (view) => view.getAttribute('transform'));
        const scrolled = await phone.evaluate(() => scrollY);
        await touch.close();
        assert.notEqual(panned, opened);
        assert.equal(scrolled, 0);
    });

    // axe-core's rules, run in the page; what it finds, in a line each.
    const axeSource = readFile(path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

    async function violations() {
        const found = await page.evaluate(async (source) => {
            if (!window.axe) {
                (0, eval)(source);
            }
            const results = await window.axe.run(document);
            return results.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
        }, await axeSource);
        return found;
    }

    test('axe-core finds no violation as the page opens, under a refusal, and while stepping', async (t) => {
        await open(sample);
        const opened = await violations();
        await fill('1 + (2 *');
        const refused = await violations();
        await open(sample);
        for (let step = 0; step < 7; step += 1) {
            await page.click('#step');
        }
        const stepping = await violations();
        // At 390 pixels, stepping a sum whose text is longer than its box.
        await page.setViewportSize({ width: 390, height: 844 });
        await open(sum(60));
        await scrubTo(70);
        const narrow = await violations();
        // There the code's lines wrap, whole, and never between the two characters of an arrow.
        assert.deepEqual(await page.$eval('#code', (code) => [code.scrollWidth <= code.clientWidth,
            [...code.querySelectorAll('.arrow')].map((arrow) => arrow.getClientRects().length)]), [true, [1, 1]]);
        await page.setViewportSize({ width: 1280, height: 800 });
        t.diagnostic(`axe-core: opened ${JSON.stringify(opened)}, refused ${JSON.stringify(refused)}, stepping ${JSON.stringify(stepping)}, ` +
            `stepping at 390 ${JSON.stringify(narrow)}`);
        assert.deepEqual({ opened, refused, stepping, narrow }, { opened: [], refused: [], stepping: [], narrow: [] });
    });

    // What evaluate --dot and --json print for each case, kept beside the command's own tests.
    const exportCases = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'tests', 'exports');

    async function download(button) {
        const [saved] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
        return readFile(await saved.path());
    }

    test('each export is a download: the DOT and the JSON that evaluate prints, the SVG and PNG of the tree', async () => {
        const names = (await readdir(exportCases)).filter((name) => name.endsWith('.expression'));
        assert.ok(names.length >= 4, exportCases);
        for (const name of names) {
            const base = path.join(exportCases, name.replace(/\.expression$/u, ''));
            const expression = (await readFile(`${base}.expression`, 'utf8')).replace(/\n$/u, '');
            // Chromium drops a tab's eleventh download within about a second: a tab a case.
            await newTab();
            await open(expression);
            assert.deepEqual(await download('#export-json'), await readFile(`${base}.json`), `${name}: JSON`);
            const dot = await readFile(`${base}.dot`).catch(() => null);
            if (dot !== null) {
                assert.deepEqual(await download('#export-dot'), dot, `${name}: DOT`);
            }
        }
        await newTab();
        await open(sample);
        const svg = (await download('#export-svg')).toString();
        const labels = await page.evaluate((source) => {
            const picture = new DOMParser().parseFromString(source, 'image/svg+xml');
            return [...picture.querySelectorAll('g')].map((group) => group.textContent);
        }, svg);
        assert.deepEqual(labels, await page.$$eval('#tree .node', (nodes) => nodes.map((node) => node.textContent)));
        const png = await download('#export-png');
        assert.deepEqual(png.subarray(0, 8), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
        assert.ok(png.readUInt32BE(16) > 400 && png.readUInt32BE(20) > 200, 'the PNG is the tree at twice its size');
    });

    test('the link is copied, and each example opens its expression', async (t) => {
        await context.grantPermissions(['clipboard-read', 'clipboard-write']);
        await open('6 * 7');
        await page.click('#copy-link');
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), page.url());
        const examples = await page.$$eval('#examples option', (options) => options.map((option) => option.value).filter(Boolean));
        assert.equal(examples.length, 5);
        for (const example of examples) {
            await page.selectOption('#examples', example);
            await settled();
            assert.equal(await page.inputValue('#expression'), example);
            assert.equal(await text('#error'), '', example);
            assert.ok((await page.locator('#tree .node').count()) > 0, example);
        }
        t.diagnostic(`examples: ${examples.join(' | ')}`);
    });

    test('a text too long for the address says so, copies no link, and is kept on reload all the same', async () => {
        await context.grantPermissions(['clipboard-read', 'clipboard-write']);
        // The longest address Chromium keeps is 2 MB: one more character, and a reload loses it.
        const longest = 2 * 1024 * 1024;
        const fitting = (more) => `1 +${' '.repeat(Math.floor((longest - `${base}#`.length - '1%20%2B1'.length) / 3) + more)}1`;
        const unlinked = 'The expression is too long for a link; a reload keeps it.';
        const link = (expression) => `${base}#${encodeURIComponent(expression)}`;
        assert.ok(link(fitting(0)).length <= longest && link(fitting(1)).length > longest);
        // [text, the address, the export status]
        const cases = [
            [fitting(0), link(fitting(0)), ''],
            [fitting(1), `${base}#`, unlinked],
        ];
        for (const [expression, address, status] of cases) {
            await open('6 * 7');
            await fill(expression);
            assert.deepEqual([(await page.evaluate(() => location.href)) === address, await text('#export-status')], [true, status]);
            await page.evaluate(() => navigator.clipboard.writeText(''));
            await page.click('#copy-link');
            assert.equal(await page.evaluate(() => navigator.clipboard.readText()), status === '' ? page.url() : '');
            await page.reload();
            await settled();
            assert.deepEqual([(await page.inputValue('#expression')) === expression, await text('#value'), await text('#export-status')],
                [true, '2', status]);
        }
        // Copy the link says why it copied nothing.
        await page.click('#copy-link');
        assert.equal(await text('#export-status'), 'The expression is too long for a link: nothing is copied.');
    });

    test('nothing moves between a value and a refusal, and a cleared input stays cleared on reload', async () => {
        await open('(1+2)*3');
        const places = () => page.$$eval('h2, #tree, #text-tree, #trace, .controls',
            (found) => found.map((one) => one.getBoundingClientRect().top));
        const before = await places();
        for (const expression of ['(1+2)*', '(1+2)*3', '(', '']) {
            await fill(expression);
            assert.deepEqual(await places(), before, expression);
        }
        await page.reload();
        await settled();
        assert.equal(await page.inputValue('#expression'), '');
        assert.equal(await text('#value'), '');
    });

    test('the page is never wider than the window, and its boxes scroll within their bounds', async () => {
        await page.setViewportSize({ width: 390, height: 800 });
        const refused = `${'1 + '.repeat(50)}$`;
        await open(refused);
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
        const where = await page.$eval('#where', (box) => {
            const mark = box.querySelector('mark').getBoundingClientRect();
            const shown = box.getBoundingClientRect();
            return { scrolls: box.scrollWidth > box.clientWidth, seen: mark.left >= shown.left && mark.right <= shown.right };
        });
        assert.deepEqual(where, { scrolls: true, seen: true });
        // A refusal whose message takes two lines keeps its caret line in the box, and the step help is whole.
        await open(`${'(1 + '.repeat(12)}2 3`);
        assert.ok(inside(await rectangle('#where'), await rectangle('#result')), await text('#error'));
        const help = await page.$eval('#step-status', (status) => status.scrollHeight <= status.clientHeight);
        assert.ok(help, 'the step help fits its box');
        await page.setViewportSize({ width: 1280, height: 800 });
        await open(`${'-'.repeat(2999)}1`);
        const sizes = await page.evaluate(() => ({
            page: document.documentElement.scrollHeight,
            wide: document.documentElement.scrollWidth <= innerWidth,
            text: document.getElementById('text-tree').getBoundingClientRect().height,
        }));
        assert.ok(sizes.wide && sizes.page < 3000 && sizes.text < 400, JSON.stringify(sizes));
    });

    test('the calls in progress show whole lines, scrolled to the current call, at 390 and 1280 pixels', async () => {
        // The sample's three calls, then a chain of twelve that scrolls.
        const chain = '1 - (2 - (3 - (4 - (5 - (6 - (7 - (8 - (9 - (10 - (11 - (12 - 13)))))))))))';
        for (const [width, height] of [[390, 844], [1280, 800]]) {
            await page.setViewportSize({ width, height });
            for (const [expression, steps] of [[sample, 7], [chain, 12]]) {
                await open(expression);
                for (let step = 0; step < steps; step += 1) {
                    await page.click('#step');
                }
                // Each line of the list is in the box whole, or out of it; and the current call, last, is in view.
                const seen = await page.$eval('#stack', (stack) => {
                    const box = stack.getBoundingClientRect();
                    const top = box.top + stack.clientTop;
                    const bottom = top + stack.clientHeight;
                    const lines = [];
                    const texts = document.createTreeWalker(stack, NodeFilter.SHOW_TEXT);
                    while (texts.nextNode()) {
                        const range = document.createRange();
                        range.selectNodeContents(texts.currentNode);
                        lines.push(...range.getClientRects());
                    }
                    const cut = lines.filter((line) => line.height > 0)
                        .filter((line) => line.top < bottom - 0.5 && line.bottom > top + 0.5)
                        .filter((line) => line.top < top - 0.5 || line.bottom > bottom + 0.5)
                        .map((line) => `${line.top}–${line.bottom} in ${top}–${bottom}`);
                    return { cut, scrolls: stack.scrollHeight > stack.clientHeight,
                        last: stack.scrollTop + stack.clientHeight >= stack.scrollHeight - 1 };
                });
                assert.deepEqual(seen, { cut: [], scrolls: expression === chain, last: true }, `${width}: ${expression}`);
            }
        }
    });

    test('the calls in progress are numbered by their depth, and the gap in a deep stack is not', async () => {
        // The numbers the list shows, as Chromium gives them to assistive technology.
        const numbers = async () => {
            const session = await page.context().newCDPSession(page);
            const { root } = await session.send('DOM.getDocument');
            const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#stack' });
            const { nodes } = await session.send('Accessibility.queryAXTree', { nodeId, role: 'ListMarker' });
            await session.detach();
            return nodes.map((node) => Number.parseInt(node.name.value, 10));
        };
        const depths = (from, to) => Array.from({ length: to - from + 1 }, (_, at) => from + at);
        // [text, steps, the numbers shown, the gap's words or none]: a sum of N ones is N calls deep at step N.
        const cases = [
            [sum(60), 60, depths(1, 60), []],
            [sum(100), 100, [...depths(1, 30), ...depths(71, 100)], ['… 40 more calls waiting …']],
        ];
        for (const [expression, steps, shown, gap] of cases) {
            await open(expression);
            await scrubTo(steps);
            assert.deepEqual(await numbers(), shown, `${steps} deep`);
            assert.deepEqual(await page.$$eval('#stack li.gap', (found) => found.map((item) => item.textContent)), gap, `${steps} deep`);
        }
    });

    test('each node border is at least 3:1 against its fill, in the light and the dark scheme', async () => {
        const contrasts = [];
        for (const scheme of ['light', 'dark']) {
            await page.emulateMedia({ colorScheme: scheme });
            await open('1 + 2147483647 + 7 / 0');
            await page.locator('#tree').focus();
            await page.keyboard.press('.');
            await page.keyboard.press('.');
            await page.keyboard.press('.');
            await page.keyboard.press('.');
            contrasts.push(...await page.$$eval('#tree .node rect', (rects, name) => rects.map((rect) => {
                const channels = (colour) => colour.match(/\d+(\.\d+)?/gu).slice(0, 3).map(Number);
                const luminance = (colour) => {
                    const [r, g, b] = channels(colour).map((value) => {
                        const c = value / 255;
                        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
                    });
                    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
                };
                const style = getComputedStyle(rect);
                const [one, two] = [luminance(style.stroke), luminance(style.fill)].sort((a, b) => b - a);
                return [`${name} ${rect.parentNode.getAttribute('class')} ${rect.parentNode.dataset.kind}`, (one + 0.05) / (two + 0.05)];
            }), scheme));
        }
        await page.emulateMedia({ colorScheme: null });
        for (const [which, ratio] of contrasts) {
            assert.ok(ratio >= 3, `${which}: ${ratio.toFixed(2)}`);
        }
    });

    test('typing into a tree of 20,000 nodes, and jumping and resetting its steps, leave no main-thread task over 100 ms', async (t) => {
        // 100 sums of 100 ones, added up and negated: 20,000 nodes.
        const sums = Array.from({ length: 100 }, () => `(${Array(100).fill('1').join('+')})`).join('+');
        await open(`-(${sums})`);
        await page.evaluate(() => {
            window.longest = 0;
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries()) {
                    window.longest = Math.max(window.longest, entry.duration);
                }
            }).observe({ type: 'longtask' });
        });
        // The last 1 made a 2, then a 3, as a typist would: each first a refusal, then a tree.
        await page.focus('#expression');
        await page.keyboard.press('End');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        for (const key of ['Backspace', '2', 'Backspace', '3']) {
            await page.keyboard.press(key, { delay: 30 });
        }
        await settled();
        assert.equal(await text('#value'), '-10002');
        assert.equal(await page.locator('#tree .node').count(), 20000);
        // After 5,000 steps: a jump to the end, back, a Reset, and typing again.
        await scrubTo(5000);
        await scrubTo(40_000);
        await scrubTo(5000);
        await page.click('#reset');
        await scrubTo(5000);
        await page.focus('#expression');
        await page.keyboard.press('End');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('Backspace');
        await page.keyboard.press('2', { delay: 30 });
        await settled();
        assert.equal(await text('#value'), '-10001');
        const longest = await page.evaluate(() => window.longest);
        t.diagnostic(`longest main-thread task: ${longest === 0 ? 'none over 50' : Math.round(longest)} ms`);
        assert.ok(longest <= 100, `${longest} ms`);
    });

    // A page of its own, with FILE answered by ANSWER (a status, or bytes) or JavaScript off.
    async function failing(options, file, answer) {
        const own = await browser.newContext(options);
        const failed = await own.newPage();
        if (file) {
            await failed.route(`**/${file}`, (route) =>
                typeof answer === 'number' ? route.fulfill({ status: answer }) : route.fulfill({ body: answer, contentType: 'application/wasm' }));
        }
        await failed.goto(base);
        return [own, failed];
    }

    test('a missing or broken parser, a missing script, and JavaScript off each get one plain sentence', async () => {
        const cases = [
            ['expression-tree.wasm', 404, /^The parser, expression-tree\.wasm, could not be loaded from this site: reload/u],
            ['expression-tree.wasm', Buffer.from('not a module'), /^The parser, expression-tree\.wasm, is damaged/u],
            ['page.js', 404, /^The page's scripts \(page\.js and the files it loads\) could not be loaded/u],
            ['d3-zoom.js', 404, /^The page's scripts \(page\.js and the files it loads\) could not be loaded/u],
            ['worker.js', 404, /^The page's worker \(worker\.js and the files it loads\) could not be loaded/u],
            ['expression-tree.js', 404, /^The page's worker \(worker\.js and the files it loads\) could not be loaded/u],
        ];
        for (const [file, answer, sentence] of cases) {
            const [own, failed] = await failing({}, file, answer);
            await failed.waitForSelector('body[data-failed]');
            assert.match(await failed.locator('#load-error').textContent(), sentence, file);
            assert.ok(!(await failed.isVisible('#loading')), file);
            await own.close();
        }
        const [own, failed] = await failing({ javaScriptEnabled: false });
        assert.match(await failed.locator('main').innerText(), /This page needs JavaScript to parse and draw expressions: turn JavaScript on/u);
        assert.ok(!(await failed.isVisible('#loading')) && !(await failed.isVisible('#tree-keys')));
        await own.close();
    });

    test('pictures: the sample opened and midway through its steps at 1280×800 and 390×844, in the dark, a 60-term sum, a refusal after a step', async () => {
        assert.ok(screenshots, 'EXPRESSION_WEB_SCREENSHOTS names where the pictures go');
        await mkdir(screenshots, { recursive: true });
        // What a window of that size shows, without scrolling.
        const picture = (name) => page.screenshot({ path: path.join(screenshots, name) });
        for (const [width, height, suffix] of [[1280, 800, ''], [390, 844, '-390']]) {
            await page.setViewportSize({ width, height });
            await open(sample);
            await picture(`sample${suffix}.png`);
            for (let step = 0; step < 7; step += 1) {
                await page.click('#step');
            }
            await picture(`step-midway${suffix}.png`);
        }
        await page.setViewportSize({ width: 1280, height: 800 });
        await page.emulateMedia({ colorScheme: 'dark' });
        await open(sample);
        await picture('sample-dark.png');
        await page.emulateMedia({ colorScheme: null });
        await open(sum(60));
        await picture('sum-60.png');
        await open(sample);
        await page.click('#step');
        await page.focus('#expression');
        await page.keyboard.press('End');
        await page.keyboard.type(' +');
        await settled();
        await picture('refusal-after-step.png');
    });

    test('the page threw nothing and logged no error', () => {
        assert.deepEqual(errors, []);
    });

    test('every request the page made went to 127.0.0.1', (t) => {
        assert.ok(requests.some((url) => url.endsWith('/expression-tree.wasm')), requests.join('\n'));
        for (const url of requests) {
            assert.equal(new URL(url).hostname, '127.0.0.1', url);
        }
        const paths = [...new Set(requests.map((url) => new URL(url).pathname))];
        t.diagnostic(`${requests.length} requests, all to 127.0.0.1, for ${paths.join(' ')}`);
    });
});
