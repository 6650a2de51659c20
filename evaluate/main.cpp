// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include <expression-tree/parse.h>

int main() { return 0; }
