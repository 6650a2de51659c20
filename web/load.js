// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// Starts the page's module, and says in plain words when it, or any file it
// imports, cannot be had: a module that fails to load runs nothing of its own.
'use strict';

(() => {
    const script = document.createElement('script');
    script.type = 'module';
    script.src = 'page.js';
    script.addEventListener('error', () => {
        const failure = document.getElementById('load-error');
        failure.textContent =
            "The page's scripts (page.js and the files it loads) could not be loaded from this site: " +
            'reload the page, and if that fails, rebuild the site (cmake --workflow --preset web).';
        failure.hidden = false;
        document.getElementById('loading').hidden = true;
        document.body.dataset.failed = 'true';
    });
    document.head.append(script);
})();
