#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT
//
// How long the web page takes from a keystroke to the tree drawn, and the
// longest task it runs on the main thread meanwhile, for inputs of 10, 1,000
// and 20,000 nodes: each site given, in one run, in headless Chromium.
//
//   bench/web-typing.mjs SITE [SITE...]
//
// Each SITE is a built site folder (build/web/site after cmake --workflow
// --preset web); to compare with an older page, build that commit's site in a
// worktree of its own, e.g. git worktree add ../before COMMIT, then
// tools/install-dependencies web && cmake --workflow --preset web there.
//
// For each input, the page opens on it, then four keys are typed 30 ms
// apart, as a typist edits the last literal: Backspace (a refusal), a digit
// (a tree), Backspace, another digit. Measured from the last key's keydown to
// the end of the first frame after the page shows the last text's value and
// all its nodes (and, where the page says it is busy, no longer busy);
// tasks of 50 ms or more, as Chromium's long-task entries report them. Three
// repetitions: the median time, the longest task of all. Needs
// tools/install-dependencies web; CHROMIUM names the browser when it is not
// on PATH.

import path from 'node:path';

import { launch, serve } from '../web/tests/browser.mjs';

const sites = process.argv.slice(2);
if (sites.length === 0) {
    console.error('usage: bench/web-typing.mjs SITE [SITE...]');
    process.exit(2);
}

// SUMS sums of TERMS ones, added up and negated: SUMS * (2 * TERMS - 1) + SUMS nodes.
const sums = (count, terms) => `-(${Array.from({ length: count }, () => `(${Array(terms).fill('1').join('+')})`).join('+')})`;
// [nodes, the input, the two digits typed for its last literal, its text and value then]
const inputs = [
    [10, '5 * (10 - 8) + (-(10 / 2))', ['5', '1'], '5 * (10 - 8) + (-(10 / 1))', '0'],
    [1000, sums(5, 100), ['2', '3'], `${sums(5, 100).slice(0, -3)}3))`, String(-(500 + 2))],
    [20000, sums(100, 100), ['2', '3'], `${sums(100, 100).slice(0, -3)}3))`, String(-(10000 + 2))],
];

const browser = await launch();

async function measure(page, base, [nodes, text, digits, typed, value]) {
    await page.goto('about:blank');
    await page.goto(`${base}#${encodeURIComponent(text)}`);
    await page.waitForSelector('body[data-ready]:not([data-busy])', { state: 'attached', timeout: 120_000 });
    await page.focus('#expression');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.evaluate(() => {
        window.bench = { longest: 0, key: 0 };
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) {
                window.bench.longest = Math.max(window.bench.longest, entry.duration);
            }
        }).observe({ type: 'longtask' });
        document.addEventListener('keydown', (event) => {
            window.bench.key = event.timeStamp;
        }, true);
    });
    for (const key of ['Backspace', digits[0], 'Backspace', digits[1]]) {
        await page.keyboard.press(key);
        await page.waitForTimeout(30);
    }
    const [drawn, longest] = await page.evaluate(([want, count, expected]) => new Promise((resolve) => {
        const check = () => {
            const done = document.getElementById('expression').value === want && !document.body.dataset.busy &&
                document.getElementById('value').textContent === expected &&
                document.querySelectorAll('#tree .node').length === count;
            if (done) {
                setTimeout(() => resolve([performance.now() - window.bench.key, window.bench.longest]), 0);
            } else {
                requestAnimationFrame(check);
            }
        };
        check();
    }), [typed, nodes, value]);
    return { drawn, longest };
}

// At 20,000 nodes: 5,000 steps taken (by the slider where the page has one,
// else by Step), then each of a jump to the last step, a Reset, and a
// keystroke: its time to the next frame (the keystroke's to the drawn tree),
// and the longest task meanwhile.
async function stepsThen(page, base, action) {
    const [nodes, text] = inputs[2];
    await page.goto('about:blank');
    await page.goto(`${base}#${encodeURIComponent(text)}`);
    await page.waitForSelector('body[data-ready]:not([data-busy])', { state: 'attached', timeout: 120_000 });
    const jumps = await page.evaluate(() => Boolean(document.getElementById('scrub')));
    const jump = (to) => page.$eval('#scrub', (scrub, at) => {
        scrub.value = String(at);
        scrub.dispatchEvent(new Event('input', { bubbles: true }));
    }, to);
    if (jumps) {
        await jump(5000);
    } else if (action === 'jump') {
        return null;
    } else {
        await page.evaluate(() => {
            for (let step = 0; step < 5000; step += 1) {
                document.getElementById('step').click();
            }
        });
    }
    await page.waitForTimeout(300);
    await page.evaluate(() => {
        window.bench = { longest: 0 };
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) {
                window.bench.longest = Math.max(window.bench.longest, entry.duration);
            }
        }).observe({ type: 'longtask' });
    });
    const started = await page.evaluate(() => performance.now());
    if (action === 'jump') {
        await jump(nodes * 2);
    } else if (action === 'reset') {
        await page.click('#reset');
    } else {
        // A 0 after the last 1, which keeps the text an expression: a 10.
        await page.focus('#expression');
        await page.keyboard.press('End');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('0');
    }
    const answered = page.evaluate(([start, typing]) => new Promise((resolve) => {
        const check = () => {
            if (!typing || (document.getElementById('value').textContent === '-10009' && !document.body.dataset.busy)) {
                requestAnimationFrame(() => setTimeout(() => resolve({ took: performance.now() - start, longest: window.bench.longest }), 0));
            } else {
                requestAnimationFrame(check);
            }
        };
        check();
    }), [started, action === 'type']);
    return Promise.race([answered, new Promise((_, reject) => {
        setTimeout(() => reject(new Error('no answer within 30 s')), 30_000);
    })]);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log('| site | nodes | keystroke to drawn (median of 3) | longest main-thread task |');
console.log('|---|---:|---:|---:|');
for (const site of sites) {
    const server = await serve(path.resolve(site));
    const base = `http://127.0.0.1:${server.address().port}/`;
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    for (const input of inputs) {
        const runs = [];
        for (let run = 0; run < 3; run += 1) {
            runs.push(await measure(page, base, input));
        }
        const longest = Math.max(...runs.map((run) => run.longest));
        console.log(`| ${site} | ${input[0].toLocaleString('en')} | ${Math.round(median(runs.map((run) => run.drawn))).toLocaleString('en')} ms | ${longest === 0 ? 'under 50 ms' : `${Math.round(longest).toLocaleString('en')} ms`} |`);
    }
    for (const action of ['jump', 'reset', 'type']) {
        // A page of its own each: one that stops answering takes no other measurement with it.
        const own = await browser.newPage({ viewport: { width: 1280, height: 900 } });
        const result = await stepsThen(own, base, action).catch((error) => ({ failed: error.message.split('\n')[0] }));
        await own.close().catch(() => {});
        if (result?.failed) {
            console.log(`| ${site} | 20,000: ${action} after 5,000 steps | failed: ${result.failed} | |`);
            continue;
        }
        console.log(`| ${site} | 20,000: ${action} after 5,000 steps | ${result === null ? 'no jump' : `${Math.round(result.took).toLocaleString('en')} ms`} | ${result === null ? '' : result.longest === 0 ? 'under 50 ms' : `${Math.round(result.longest).toLocaleString('en')} ms`} |`);
    }
    await page.close();
    server.close();
}
await browser.close();
