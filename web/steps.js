// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

// The calls and returns of evaluate, in the order the node classes make them:
// a node is called, then each of its operands is evaluated whole, left before
// right, then the node returns its value. Each step in a learner's words.

const symbols = { 2: '+', 3: '-', 4: '*', 5: '/' };
const roleWords = ['', 'its operand', 'its left operand', 'its right operand'];

// The steps as numbers, from OPERANDS(node), each node's operands in order:
// a node's index times two, plus one for its return.
export function evaluationSteps(operands) {
    const steps = [0];
    const pending = [[0, 0]]; // a node called and not returned, and its next operand
    while (pending.length > 0) {
        const top = pending[pending.length - 1];
        const next = operands(top[0])[top[1]];
        if (next === undefined) {
            steps.push(top[0] * 2 + 1);
            pending.pop();
        } else {
            top[1] += 1;
            steps.push(next * 2);
            pending.push([next, 0]);
        }
    }
    return steps;
}

export const stepNode = (step) => step >> 1;
export const isReturn = (step) => (step & 1) === 1;

function shortened(text) {
    return text.length <= 48 ? text : `${text.slice(0, 47)}…`;
}

const operand = (value) => (value < 0 ? `(${value})` : String(value));

// What STEP did, in words; OPERANDS are those of its node.
export function stepWords(tree, names, operands, step) {
    const index = stepNode(step);
    const kind = tree.kinds[index];
    const name = names.kinds[kind];
    const value = tree.values[index];
    if (!isReturn(step)) {
        const text = shortened(tree.text.slice(tree.begins[index], tree.ends[index]));
        if (index === 0) {
            return `evaluate() is called on the root, a ${name}, for ${text}`;
        }
        const parent = names.kinds[tree.kinds[tree.parents[index]]];
        return `${parent} calls evaluate() on ${roleWords[tree.roles[index]]}, a ${name}, for ${text}`;
    }
    if (kind === 0) {
        return `${name} returns its number, ${value}`;
    }
    const [left, right] = operands.map((at) => tree.values[at]);
    const wraps = (exact) => `${exact} does not fit in 32 bits and wraps to ${value}`;
    if (kind === 1) {
        const exact = -BigInt(left);
        return tree.marks[index] === 1
            ? `${name} negates ${left}: ${wraps(exact)}, which it returns`
            : `${name} negates ${left} and returns ${value}`;
    }
    const worked = `${operand(left)} ${symbols[kind]} ${operand(right)}`;
    if (kind === 5 && right === 0) {
        return `${name} divides ${left} by 0: a zero divisor gives 0, which it returns`;
    }
    if (tree.marks[index] === 1) {
        const exact = [BigInt(left) + BigInt(right), BigInt(left) - BigInt(right), BigInt(left) * BigInt(right),
            BigInt(left) / BigInt(right)][kind - 2];
        return `${name} works out ${worked} = ${exact}, which ${wraps(exact).replace(/^\S+ /u, '')}; it returns ${value}`;
    }
    if (kind === 5 && value * right !== left) {
        return `${name} works out ${worked} = ${value}, the fraction dropped toward zero, and returns ${value}`;
    }
    return `${name} works out ${worked} and returns ${value}`;
}
