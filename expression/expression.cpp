// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include "expression-tree/expression.h"

namespace {

// Signed overflow is undefined in C++, so the wrapping operators work on the
// unsigned representation; converting back is modular since C++20. A wider int
// would promote uint32_t operands back to signed arithmetic.
static_assert(sizeof(int) <= sizeof(std::uint32_t));

std::uint32_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::int32_t wrapped(std::uint32_t representation) { return static_cast<std::int32_t>(representation); }

std::int32_t quotient(std::int32_t dividend, std::int32_t divisor)
{
    // Both cases below are undefined in C++ and trap on common hardware.
    if (divisor == 0) {
        return 0;
    }
    if (divisor == -1) {
        return wrapped(0U - bits(dividend));
    }
    return dividend / divisor;
}

} // namespace

// The parameters in the header carry the fields' names; here they differ, since
// a parameter named after a field would shadow it.

ValueExp::~ValueExp() = default;

ConstantExp::ConstantExp(std::int32_t constant) : value(constant) {}
ConstantExp::~ConstantExp() = default;
std::int32_t ConstantExp::evaluate() const { return value; }

NegativeExp::NegativeExp(const ValueExp* negated) : operand(negated) {}
NegativeExp::~NegativeExp() = default;
std::int32_t NegativeExp::evaluate() const { return wrapped(0U - bits(operand->evaluate())); }

// Each operator names its operands' values before combining them: the order of
// evaluation of operands in one expression is unspecified in C++.

PlusExp::PlusExp(const ValueExp* lhs, const ValueExp* rhs) : left(lhs), right(rhs) {}
PlusExp::~PlusExp() = default;
std::int32_t PlusExp::evaluate() const
{
    const std::int32_t lhs = left->evaluate();
    const std::int32_t rhs = right->evaluate();
    return wrapped(bits(lhs) + bits(rhs));
}

MinusExp::MinusExp(const ValueExp* lhs, const ValueExp* rhs) : left(lhs), right(rhs) {}
MinusExp::~MinusExp() = default;
std::int32_t MinusExp::evaluate() const
{
    const std::int32_t lhs = left->evaluate();
    const std::int32_t rhs = right->evaluate();
    return wrapped(bits(lhs) - bits(rhs));
}

MultiplyExp::MultiplyExp(const ValueExp* lhs, const ValueExp* rhs) : left(lhs), right(rhs) {}
MultiplyExp::~MultiplyExp() = default;
std::int32_t MultiplyExp::evaluate() const
{
    const std::int32_t lhs = left->evaluate();
    const std::int32_t rhs = right->evaluate();
    return wrapped(bits(lhs) * bits(rhs));
}

DivideExp::DivideExp(const ValueExp* lhs, const ValueExp* rhs) : left(lhs), right(rhs) {}
DivideExp::~DivideExp() = default;
std::int32_t DivideExp::evaluate() const
{
    const std::int32_t lhs = left->evaluate();
    const std::int32_t rhs = right->evaluate();
    return quotient(lhs, rhs);
}
