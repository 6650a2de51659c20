// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The page in a real browser: Chromium driven by playwright-core, the built
// site served by this process on 127.0.0.1. EXPRESSION_WEB_SITE names the
// site's folder, EXPRESSION_WEB_SCREENSHOTS where the pictures go, and
// CHROMIUM the browser when it is not on PATH.

import assert from 'node:assert/strict';
import { constants } from 'node:fs';
import { access, mkdir, readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

const site = process.env.EXPRESSION_WEB_SITE;
const screenshots = process.env.EXPRESSION_WEB_SCREENSHOTS;
const sample = '5 * (10 - 8) + (-(10 / 2))';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
};

// The site's files, and nothing outside its folder.
function serve(root) {
    const server = createServer(async (request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        const file = path.join(root, name.endsWith('/') ? `${name}index.html` : name);
        const type = types[path.extname(file)];
        try {
            if (!file.startsWith(root + path.sep) || type === undefined) {
                throw new Error('not served');
            }
            const body = await readFile(file);
            response.writeHead(200, { 'Content-Type': type });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function findChromium() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(folder, name);
            try {
                await access(candidate, constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    throw new Error('Chromium is not on PATH: install it (tools/install-dependencies web) or set CHROMIUM');
}

describe('the expression tree page', () => {
    let server;
    let browser;
    let page;
    let base;
    const requests = [];
    const errors = [];

    // Loads the page for TEXT through its address, as a link does: a new
    // document, not a change of fragment in the one shown.
    async function open(text) {
        await page.goto('about:blank');
        await page.goto(`${base}#${encodeURIComponent(text)}`);
        await page.waitForSelector('body[data-ready]');
    }

    const text = (selector) => page.locator(selector).textContent();

    // The drawn nodes in document order: [kind, value, mark or null].
    const drawn = () =>
        page.$$eval('#tree .node', (nodes) =>
            nodes.map((node) => [node.dataset.kind, Number(node.dataset.value), node.dataset.mark ?? null]));

    before(async () => {
        assert.ok(site, 'EXPRESSION_WEB_SITE names the built site');
        server = await serve(path.resolve(site));
        base = `http://127.0.0.1:${server.address().port}/`;
        browser = await chromium.launch({
            executablePath: await findChromium(),
            // Chromium's sandbox cannot start as root; anyone else keeps it.
            chromiumSandbox: process.getuid?.() !== 0,
            args: [
                '--disable-gpu',
                '--disable-quic',
                '--no-first-run',
                '--disable-background-networking',
                '--disable-component-update',
                '--disable-sync',
            ],
        });
        const context = await browser.newContext();
        context.on('request', (request) => requests.push(request.url()));
        page = await context.newPage();
        page.on('pageerror', (error) => errors.push(String(error)));
        page.on('console', (message) => {
            if (message.type() === 'error') {
                errors.push(message.text());
            }
        });
    });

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
            await page.fill('#expression', expression);
            const nodes = await drawn();
            assert.deepEqual(nodes[index].slice(1), [value, mark], expression);
            assert.deepEqual(nodes.filter((node) => node[2] !== null).length, 1, expression);
            const words = await page.locator('#tree .node').nth(index).locator('.note').textContent();
            assert.ok((await text('#text-tree')).includes(words), expression);
        }
    });

    test('a tree over the size limit is not drawn, and says why', async () => {
        // 100 sums of 100 ones, added up: 19,999 nodes, 200 levels high.
        const sums = Array.from({ length: 100 }, () => `(${Array(100).fill('1').join('+')})`).join('+');
        await page.fill('#expression', `-(${sums})`);
        assert.equal(await text('#value'), '-10000');
        assert.equal(await page.locator('#tree .node').count(), 20000);
        await page.fill('#expression', `--(${sums})`);
        assert.equal(await text('#value'), '10000');
        assert.equal(await page.locator('#tree .node').count(), 0);
        assert.equal(await text('#tree'), 'tree too large to show: 20001 nodes exceed the limit of 20000');
        assert.equal(await text('#text-tree'), '');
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
            await page.fill('#expression', expression);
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
            ['1 × 2', 'unexpected byte 0xc3', 2],
            ['\u00a0', 'unexpected byte 0xc2', 0],
            ['\t2147483648', 'number out of range', 1],
            ['1 + 012', 'leading zero in a number', 4],
        ];
        for (const [expression, message, column] of cases) {
            await page.fill('#expression', expression);
            assert.equal(await text('#error'), message, expression);
            assert.equal(await text('#value'), '', expression);
            assert.equal(await page.locator('#tree .node').count(), 0, expression);
            assert.ok(await page.isVisible('#where'), expression);
            const [shown, caret] = (await text('#where')).split('\n');
            // Past the end, the marked character is a space.
            assert.equal(shown, column < expression.length ? expression : `${expression} `, expression);
            assert.equal(caret, `${expression.slice(0, column).replace(/[^\t]/gu, ' ')}^`, expression);
            assert.equal(await text('#where mark'), expression[column] ?? ' ', expression);
        }
    });

    test('a blank input shows neither a value nor a refusal', async () => {
        for (const expression of ['', ' \t ']) {
            await page.fill('#expression', expression);
            assert.equal(await text('#value'), '', JSON.stringify(expression));
            assert.equal(await text('#error'), '', JSON.stringify(expression));
        }
    });

    test('typing updates the value at every keystroke and keeps the expression in the address', async () => {
        await open('');
        await page.fill('#expression', '');
        await page.focus('#expression');
        const steps = [
            ['1', '1', ''],
            ['+', '', 'expected an operand'],
            ['2', '3', ''],
        ];
        for (const [key, value, error] of steps) {
            await page.keyboard.type(key);
            assert.equal(await text('#value'), value, key);
            assert.equal(await text('#error'), error, key);
        }
        assert.equal(new URL(page.url()).hash, `#${encodeURIComponent('1+2')}`);
        // Tab leaves the input for the drawn tree, which scrolls from the keyboard.
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'tree');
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
        assert.equal(await text('#value'), '42');
    });

    test('the tallest tree the page takes is evaluated and drawn', async () => {
        const height = 1000;
        for (const expression of ['-'.repeat(height - 1) + '1', '1+'.repeat(height - 1) + '1']) {
            await page.fill('#expression', expression);
            assert.equal(await text('#error'), '', expression.slice(0, 4));
            assert.match(await text('#value'), /^-?\d+$/u, expression.slice(0, 4));
            assert.equal(await page.locator('#tree .node').count(), expression.match(/\d+|[-+]/gu).length);
        }
        await page.fill('#expression', '-'.repeat(height) + '1');
        assert.equal(await text('#error'), `tree too high: height ${height + 1} exceeds the limit of ${height}`);
    });

    test('a picture of the sample expression, in the light and the dark scheme', async () => {
        assert.ok(screenshots, 'EXPRESSION_WEB_SCREENSHOTS names where the pictures go');
        await mkdir(screenshots, { recursive: true });
        for (const scheme of ['light', 'dark']) {
            await page.emulateMedia({ colorScheme: scheme });
            await open(sample);
            const name = scheme === 'light' ? 'sample.png' : 'sample-dark.png';
            await page.screenshot({ path: path.join(screenshots, name), fullPage: true });
        }
        await page.emulateMedia({ colorScheme: null });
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
