// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#ifndef EXPRESSION_TREE_EXPRESSION_H
#define EXPRESSION_TREE_EXPRESSION_H

#include <cstdint>

// An integer expression as a tree of nodes. Every node evaluates to a 32-bit
// two's-complement value; addition, subtraction, multiplication and negation
// wrap modulo 2^32.
//
// Division truncates toward zero. The two quotients C++ leaves undefined have
// defined results here, because a node cannot report an error: a zero divisor
// gives 0, and -2^31 / -1 gives -2^31 (the wrapped quotient).
//
// Operands are non-owning: destroying a node never destroys its operands. They
// must point to live nodes and must not form a cycle; nothing checks either.
//
// evaluate is const, caches nothing and writes nothing, so any number of
// threads may evaluate one tree at once.

class ValueExp {
public:
    virtual ~ValueExp();

    // Evaluates the whole subtree, left operand before right, on every call.
    [[nodiscard]] virtual std::int32_t evaluate() const = 0;

protected:
    ValueExp() = default;
};

class ConstantExp final : public ValueExp {
public:
    explicit ConstantExp(std::int32_t value);
    ~ConstantExp() override;

    [[nodiscard]] std::int32_t evaluate() const override;

private:
    const std::int32_t value;
};

class NegativeExp final : public ValueExp {
public:
    explicit NegativeExp(const ValueExp* operand);
    ~NegativeExp() override;

    [[nodiscard]] std::int32_t evaluate() const override;

private:
    const ValueExp* const operand;
};

class PlusExp final : public ValueExp {
public:
    PlusExp(const ValueExp* left, const ValueExp* right);
    ~PlusExp() override;

    [[nodiscard]] std::int32_t evaluate() const override;

private:
    const ValueExp* const left;
    const ValueExp* const right;
};

class MinusExp final : public ValueExp {
public:
    MinusExp(const ValueExp* left, const ValueExp* right);
    ~MinusExp() override;

    [[nodiscard]] std::int32_t evaluate() const override;

private:
    const ValueExp* const left;
    const ValueExp* const right;
};

class MultiplyExp final : public ValueExp {
public:
    MultiplyExp(const ValueExp* left, const ValueExp* right);
    ~MultiplyExp() override;

    [[nodiscard]] std::int32_t evaluate() const override;

private:
    const ValueExp* const left;
    const ValueExp* const right;
};

class DivideExp final : public ValueExp {
public:
    DivideExp(const ValueExp* left, const ValueExp* right);
    ~DivideExp() override;

    [[nodiscard]] std::int32_t evaluate() const override;

private:
    const ValueExp* const left;
    const ValueExp* const right;
};

#endif
