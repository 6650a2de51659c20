// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The calls and returns of evaluate, in the order the node classes make them:
// a node is called, then each of its operands is evaluated whole, left before
// right, then the node returns its value. Each step in a learner's words,
// from the library's names and the text itself: nothing here knows a kind.

// The steps as numbers, from OPERANDS(node), each node's operands in order:
// a node's index times two, plus one for its return.
export function evaluationSteps(count, operands) {
    const steps = new Int32Array(count * 2);
    let at = 0;
    steps[at++] = 0;
    const pending = [[0, 0]]; // a node called and not returned, and its next operand
    while (pending.length > 0) {
        const top = pending[pending.length - 1];
        const next = operands(top[0])[top[1]];
        if (next === undefined) {
            steps[at++] = top[0] * 2 + 1;
            pending.pop();
        } else {
            top[1] += 1;
            steps[at++] = next * 2;
            pending.push([next, 0]);
        }
    }
    return steps;
}

export const stepNode = (step) => step >> 1;
export const isReturn = (step) => (step & 1) === 1;

export function shortened(text) {
    return text.length <= 48 ? text : `${text.slice(0, 47)}…`;
}

const operand = (value) => (value < 0 ? `(${value})` : String(value));

// The operator as the text writes it: what lies between the spans, less blanks and parentheses.
const between = (tree, end, begin) => tree.text.slice(end, begin).replace(/[\s()]/gu, '');

// Which operand of its parent node INDEX is, in words.
function roleWords(tree, names, operands, index) {
    const parent = tree.parents[index];
    if (names.kinds[tree.kinds[parent]].arity === 1) {
        return 'its operand';
    }
    return operands(parent)[0] === index ? 'its left operand' : 'its right operand';
}

// What STEP did, in words; OPERANDS(node) are a node's operands.
export function stepWords(tree, names, operands, step) {
    const index = stepNode(step);
    const { name, arity } = names.kinds[tree.kinds[index]];
    const value = tree.values[index];
    if (!isReturn(step)) {
        const text = shortened(tree.text.slice(tree.begins[index], tree.ends[index]));
        if (index === 0) {
            return `evaluate() is called on the root, a ${name}, for ${text}`;
        }
        const parent = names.kinds[tree.kinds[tree.parents[index]]].name;
        return `${parent} calls evaluate() on ${roleWords(tree, names, operands, index)}, a ${name}, for ${text}`;
    }
    if (arity === 0) {
        return `${name} returns its number, ${value}`;
    }
    const own = operands(index);
    // A unary operator's operand in parentheses whatever its sign: -(5), never -5, which reads as no work done.
    const worked = own.length === 1
        ? `${between(tree, tree.begins[index], tree.begins[own[0]])}(${tree.values[own[0]]})`
        : `${operand(tree.values[own[0]])} ${between(tree, tree.ends[own[0]], tree.begins[own[1]])} ${operand(tree.values[own[1]])}`;
    const words = names.marks[tree.marks[index]].words;
    return `${name} works out ${worked} and returns ${value}${words ? `: ${words}` : ''}`;
}
