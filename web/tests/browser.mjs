// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The built site served on 127.0.0.1, and headless Chromium to open it: for
// the page's test and for the benchmarks that drive the page.

import { constants } from 'node:fs';
import { access, readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';

import { chromium } from 'playwright-core';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
};

// The site's files in ROOT, and nothing outside its folder, at a free port.
export function serve(root) {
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

// Chromium's own flags: no network but the page's, no first-run work.
const chromiumArguments = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
];

// Starts Chromium, or fails within 20 s with what Chromium said.
export async function launch() {
    return chromium.launch({
        executablePath: await findChromium(),
        // Chromium's sandbox cannot start as root; anyone else keeps it.
        chromiumSandbox: process.getuid?.() !== 0,
        args: chromiumArguments,
        timeout: 20_000,
    });
}
