// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef SUPPORT_PROCESS_H
#define SUPPORT_PROCESS_H

#endif
