// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_TEXT_H
#define SUPPORT_TEXT_H

#endif
