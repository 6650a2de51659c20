#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT
//
// The tallest tree of each shape the web page takes before the browser's
// stack refuses it: as the first text of a fresh page (an address with the
// text), and typed once the page has been open a while (its worker's warm-up
// done), in headless Chromium.
//
//   bench/web-height.mjs SITE [SHAPE...]
//
// SITE is a built site folder (build/web/site after cmake --workflow --preset
// web); SHAPE one of the names below (all of them by default). Each shape is
// tried at 20,000 levels, the page's limit, and where refused, bisected
// between 1,000 and 20,000 to within 75 levels, each try in a new browser
// context. WARM sets the wait before typing, in milliseconds (5,000). The
// figures move by a few hundred levels between runs, with what the browser
// has optimised by then. Needs tools/install-dependencies web; CHROMIUM
// names the browser when it is not on PATH.

import path from 'node:path';

import { launch, serve } from '../web/tests/browser.mjs';
import { shapes } from '../web/tests/tall-trees.mjs';

const [site, ...chosen] = process.argv.slice(2);
if (site === undefined) {
    console.error('usage: bench/web-height.mjs SITE [SHAPE...]');
    process.exit(2);
}
const warm = Number(process.env.WARM ?? 5000);

for (const name of chosen) {
    if (!(name in shapes)) {
        console.error(`bench/web-height.mjs: no shape '${name}': ${Object.keys(shapes).join(', ')}`);
        process.exit(2);
    }
}

const browser = await launch();
const server = await serve(path.resolve(site));
const base = `http://127.0.0.1:${server.address().port}/`;
const shown = (page) => page.waitForSelector('body[data-ready]:not([data-busy])', { state: 'attached', timeout: 120_000 });

// Whether the page takes TEXT: as a fresh page's first, or typed after the warm-up.
async function takes(text, typed) {
    const context = await browser.newContext();
    const page = await context.newPage();
    try {
        if (typed) {
            await page.goto(`${base}#1`);
            await shown(page);
            await page.waitForTimeout(warm);
            await page.evaluate((expression) => {
                const input = document.getElementById('expression');
                input.value = expression;
                input.dispatchEvent(new Event('input', { bubbles: true }));
            }, text);
        } else {
            await page.goto(`${base}#${encodeURIComponent(text)}`);
        }
        await shown(page);
        return await page.evaluate(() => document.getElementById('error').textContent === '' && document.getElementById('value').textContent !== '');
    } finally {
        await context.close();
    }
}

async function tallest(make, typed) {
    if (await takes(make(20_000), typed)) {
        return 20_000;
    }
    let taken = 1000;
    let refused = 20_000;
    while (refused - taken > 75) {
        const middle = Math.floor((taken + refused) / 2);
        if (await takes(make(middle), typed)) {
            taken = middle;
        } else {
            refused = middle;
        }
    }
    return taken;
}

try {
    console.log('| shape | fresh page, first text | typed after the warm-up |\n|---|---:|---:|');
    for (const [name, make] of Object.entries(shapes)) {
        if (chosen.length === 0 || chosen.includes(name)) {
            const [fresh, later] = [await tallest(make, false), await tallest(make, true)];
            console.log(`| ${name} | ${fresh.toLocaleString('en')} | ${later.toLocaleString('en')} |`);
        }
    }
} finally {
    await browser.close();
    server.close();
}
