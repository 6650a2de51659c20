// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include <expression-tree/parse.h>
#include <expression-tree/show.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace show {

using expression_tree::NodeKind;
using expression_tree::TreeNode;

namespace {

// Both slots start at 0 and are filled in when the operands are listed. Index 0 is the root, which
// is nobody's operand, so a 0 left in a slot refers to no real operand.
constexpr std::array<std::size_t, 2> noOperands{};

// The argument must be computed in 64 bits. A result already narrowed to 32 would pass here
// whatever had been lost.
bool outside32Bits(std::int64_t exact)
{
    return exact < std::numeric_limits<std::int32_t>::min() || exact > std::numeric_limits<std::int32_t>::max();
}

// From the operands' values as their own evaluate gave them, computed wide.
Mark markOf(const TreeNode& node, const std::vector<std::int32_t>& values)
{
    const expression_tree::NodeKindFacts& facts = expression_tree::factsOf(node.kind);
    // A constant has to leave here, because its operand indices refer to nothing.
    if (facts.arity == 0) {
        return Mark::none;
    }
    // Values are indexed by place in the walk. Operands stand before their node there, so a vector
    // filled only up to this node is enough, which firstMarked relies on.
    const std::int64_t left = values[node.operands[0]];
    const std::int64_t right = facts.arity > 1 ? values[node.operands[1]] : 0;
    // The zero divisor is ruled out before exact is called, so 7 / 0 is marked as divided by zero
    // and is not tested for wrapping.
    if (facts.divides && right == 0) {
        return Mark::dividedByZero;
    }
    // 2147483647 + 1 is 2147483648 when taken exactly, one past the largest 32-bit value, and so
    // counts as wrapped.
    return outside32Bits(facts.exact(left, right)) ? Mark::wrapped : Mark::none;
}

// Only the quote and the backslash get a backslash before them, so neither can end the string
// early or start an escape. Other bytes pass through unchanged.
void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char character : text) {
        if (character == '"' || character == '\\') {
            out += '\\';
        }
        out += character;
    }
    out += '"';
}

} // namespace

// The limit itself is still allowed: a tree of nodeLimit nodes gives nothing, and one node more
// gives the message.
std::optional<std::string> refusal(const expression_tree::ParsedTree& tree)
{
    if (tree.size() <= nodeLimit) {
        return std::nullopt;
    }
    return "tree too large to show: " + std::to_string(tree.size()) + " nodes exceed the limit of " +
           std::to_string(nodeLimit);
}

std::vector<ShownNode> shownNodes(const expression_tree::ParsedTree& tree)
{
    const std::vector<TreeNode>& walk = tree.walk();
    std::vector<ShownNode> shown;
    // An empty walk has no last node to start from, and size() - 1 below would wrap round to a
    // huge index. A tree over the limit stops here too, before the evaluate calls, whose cost can
    // grow with the square of the node count.
    if (walk.empty() || refusal(tree)) {
        return shown;
    }
    // All values are taken before the list is built, in walk order, because the traversal below
    // reaches a node before its operands while markOf already needs their values.
    std::vector<std::int32_t> values;
    values.reserve(walk.size());
    for (const TreeNode& node : walk) {
        values.push_back(node.node->evaluate());
    }

    // Pre-order without recursion: a stack of walk indices, the right operand
    // pushed first so that the left comes out first.
    struct Pending {
        std::size_t index; // in the walk
        Role role;
        std::size_t depth;
        std::size_t parent; // in the list
    };
    shown.reserve(walk.size());
    // The walk lists operands before their node, so the root is its last entry.
    std::vector<Pending> pending{{walk.size() - 1, Role::root, 0, 0}};
    while (!pending.empty()) {
        // A copy, not a reference: the pop and the pushes below would leave a reference dangling.
        const Pending next = pending.back();
        pending.pop_back();
        const TreeNode& node = walk[next.index];
        const std::size_t here = shown.size();
        // Its operands are set as they come, after it.
        shown.push_back({node.kind, node.constant, values[next.index], markOf(node, values), next.role, next.depth,
                         next.parent, node.begin, node.end, noOperands});
        if (next.role != Role::root) {
            // The parent was listed earlier, so its entry exists and only now learns where its
            // operand landed. For 1 + 2 the walk is 1, 2, + and the list is +, 1, 2, so the sum
            // ends with operands 1 and 2. A sole operand takes slot 0, like a left one.
            shown[next.parent].operands.at(next.role == Role::right ? 1 : 0) = here;
        }
        const std::size_t arity = expression_tree::factsOf(node.kind).arity;
        if (arity == 1) {
            pending.push_back({node.operands[0], Role::operand, next.depth + 1, here});
        } else if (arity == 2) {
            pending.push_back({node.operands[1], Role::right, next.depth + 1, here});
            pending.push_back({node.operands[0], Role::left, next.depth + 1, here});
        }
    }
    return shown;
}

// One pass in evaluation order that works out each value from its operands' instead of calling
// evaluate, so the cost grows only linearly. The index returned is a place in the walk, not in the
// list shownNodes gives. The text must be the one the tree was parsed from, since begin is an
// offset into it.
std::optional<Marked> firstMarked(const expression_tree::ParsedTree& tree, std::string_view text)
{
    const std::vector<TreeNode>& walk = tree.walk();
    // The walk lists each node after its operands, as evaluation returns from them.
    std::vector<std::int32_t> values;
    values.reserve(walk.size());
    for (std::size_t index = 0; index < walk.size(); ++index) {
        const TreeNode& node = walk[index];
        if (node.kind == NodeKind::constant) {
            // Each pass that goes on pushes exactly one value, which keeps values[i] in step with
            // walk[i].
            values.push_back(node.constant);
            continue;
        }
        const Mark mark = markOf(node, values);
        const TreeNode& operand = walk[node.operands[0]];
        // In -2147483648 the constant under the minus is already stored as the least value, so its
        // exact negation, 2147483648, would count as wrapped although the user wrote a number that
        // fits. A first digit other than 0 tells this decimal from -0x80000000, which is still
        // reported.
        const bool leastWritten = node.kind == NodeKind::negative && operand.kind == NodeKind::constant &&
                                  operand.constant == std::numeric_limits<std::int32_t>::min() &&
                                  operand.begin < text.size() && text[operand.begin] != '0';
        if (mark != Mark::none && !leastWritten) {
            return Marked{index, mark};
        }
        // Only a node that did neither gets here, or the least literal's
        // negation, whose 2^31 reduced modulo 2^32 is the least value.
        const expression_tree::NodeKindFacts& facts = expression_tree::factsOf(node.kind);
        const std::int64_t left = values[node.operands[0]];
        const std::int64_t right = facts.arity > 1 ? values[node.operands[1]] : 0;
        // The conversion through unsigned keeps the low 32 bits of the exact result.
        values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(facts.exact(left, right))));
    }
    return std::nullopt;
}

std::string numberText(std::int32_t value, NumberFormat format)
{
    const auto bits = static_cast<std::uint32_t>(value);
    // Writes all 32 bits with leading zeros, highest digit first. With 4 bits a digit the shifts
    // run 28, 24, down to 0, so 10 becomes 0x0000000a. digitBits must divide 32, or the unsigned
    // shift would pass below zero and never end the loop properly.
    const auto digits = [bits](std::string_view prefix, unsigned digitBits) {
        constexpr std::string_view hexadecimal = "0123456789abcdef";
        constexpr unsigned allBits = 32;
        std::string out(prefix);
        const std::uint32_t digitMask = (1U << digitBits) - 1U;
        for (unsigned shift = allBits; shift > 0;) {
            shift -= digitBits;
            out += hexadecimal[(bits >> shift) & digitMask];
        }
        return out;
    };
    constexpr unsigned hexadecimalBits = 4;
    switch (format) {
    // Decimal leaves the switch for the signed conversion at the end, while the other formats work
    // on the bit pattern: -1 gives 4294967295 as unsigned.
    case NumberFormat::decimal: break;
    case NumberFormat::hexadecimal: return digits("0x", hexadecimalBits);
    case NumberFormat::binary: return digits("0b", 1);
    case NumberFormat::unsignedDecimal: return std::to_string(bits);
    }
    return std::to_string(value);
}

std::string_view className(NodeKind kind) { return expression_tree::factsOf(kind).className; }

std::string_view markWords(Mark mark) { return factsOf(mark).words; }

std::string_view markName(Mark mark) { return factsOf(mark).name; }

namespace {

// The label's parts: the class, then the constant or the value, then the mark.
// On one line they are joined by spaces and the mark is in parentheses; in
// DOT each is a line of its own.
std::string labelLines(const ShownNode& node, bool oneLine, NumberFormat format)
{
    // For DOT this is a backslash and the letter n, two characters that Graphviz itself turns into
    // a line break.
    const std::string_view separator = oneLine ? " " : "\\n";
    std::string label(className(node.kind));
    if (node.kind == NodeKind::constant) {
        label.append(separator).append(numberText(node.constant, format));
    } else {
        label.append(separator).append("= ").append(numberText(node.value, format));
    }
    if (node.mark != Mark::none) {
        label.append(separator);
        if (oneLine) {
            label.append("(").append(markWords(node.mark)).append(")");
        } else {
            label.append(markWords(node.mark));
        }
    }
    return label;
}

} // namespace

// Nodes must come in pre-order, since each line is drawn from the prefix the line before it left
// behind. False means the sink refused a piece, and nothing more is put for that node.
bool TextDrawing::line(const ShownNode& node, Sink& sink)
{
    // A root clears what an earlier tree left, so one drawing can serve several trees in turn.
    if (node.depth == 0) {
        prefix.clear();
        ends.clear();
    } else {
        // Keep the pieces of the levels above the node's own.
        const std::size_t above = node.depth - 1;
        // ends holds byte lengths, because a level's piece is 4 bytes in ASCII but 6 with the box
        // character. A node at depth 3 keeps ends[1] bytes, the pieces of levels 1 and 2, and one
        // at depth 1 keeps none.
        prefix.resize(above == 0 ? 0 : ends[above - 1]);
        ends.resize(above);
        // A right operand and a sole operand both close their parent's branch; only a left one has
        // a sibling below it.
        const bool last = node.role != Role::left;
        const bool unicode = charset == Charset::unicode;
        if (!sink.put(prefix) ||
            !sink.put(last ? (unicode ? "\u2514\u2500\u2500 " : "`-- ") : (unicode ? "\u251c\u2500\u2500 " : "|-- "))) {
            return false;
        }
        // Below the node, its level shows whether its sibling is still to come.
        prefix += last ? "    " : (unicode ? "\u2502   " : "|   ");
        ends.push_back(prefix.size());
    }
    return sink.put(labelLines(node, true, format).append(1, '\n'));
}

bool text(std::span<const ShownNode> nodes, Charset charset, Sink& sink, NumberFormat format)
{
    TextDrawing drawing(charset, format);
    for (const ShownNode& node : nodes) {
        // Stops at the first line the sink refuses, leaving the rest undrawn.
        if (!drawing.line(node, sink)) {
            return false;
        }
    }
    return true;
}

bool dot(std::span<const ShownNode> nodes, std::string_view name, Sink& sink, NumberFormat format)
{
    // The name comes from the caller, so it is escaped, and ordering=out below keeps a left
    // operand to the left of the right one.
    std::string out = "digraph ";
    appendQuoted(out, name);
    out += " {\n"
           "    graph [ordering=out, nodesep=0.3, ranksep=0.35, bgcolor=white];\n"
           "    node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef3fb\", fontname=\"sans\", fontsize=11];\n"
           "    edge [arrowsize=0.6, fontname=\"sans\", fontsize=9];\n";
    if (!sink.put(out)) {
        return false;
    }
    // A line a node and a line an edge, each put as it is made.
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        const ShownNode& node = nodes[index];
        out.assign("    n").append(std::to_string(index)).append(" [label=");
        // Labels hold no quote or backslash but the line breaks.
        out.append("\"").append(labelLines(node, false, format)).append("\"");
        // The mark's colour is tested first and so wins over the constant's.
        if (node.mark != Mark::none) {
            out += ", fillcolor=\"#fbe0dc\"";
        } else if (node.kind == NodeKind::constant) {
            out += ", fillcolor=\"#fdf3e1\"";
        }
        out += "];\n";
        if (!sink.put(out)) {
            return false;
        }
    }
    // Starts at 1 because the root has no parent: its parent field is 0, which would draw an edge
    // from n0 to itself. Every other node gives one edge, so 3 nodes have 2.
    for (std::size_t index = 1; index < nodes.size(); ++index) {
        const ShownNode& node = nodes[index];
        const std::string_view role = node.role == Role::left ? "left" : node.role == Role::right ? "right" : "operand";
        out.assign("    n").append(std::to_string(node.parent)).append(" -> n").append(std::to_string(index));
        out.append(" [label=\" ").append(role).append("\"];\n");
        if (!sink.put(out)) {
            return false;
        }
    }
    return sink.put("}\n");
}

} // namespace show
