// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EVALUATE_HEIGHT_LIMIT_H
#define EVALUATE_HEIGHT_LIMIT_H

#endif
