// SPDX-FileCopyrightText: 2026 The expression-tree developers
// SPDX-License-Identifier: MIT

#include <expression-tree/show_json.h>

#include <expression-tree/show.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace show {

namespace {

// A JSON string, escaped by the library, with bytes that are not UTF-8 replaced.
void appendString(std::string& out, std::string_view text)
{
    // An indent of -1 keeps the string on one line. Without the replace handler, dump throws on a
    // byte that is not valid UTF-8, and the text may hold such bytes.
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Leaves the object open after its label and text. The caller goes on with a comma and the next
// key, and must write the closing brace itself.
void appendHead(std::string& out, Labelled expression)
{
    out += R"({"label":)";
    appendString(out, expression.label);
    out += R"(,"text":)";
    appendString(out, expression.text);
}

} // namespace

std::string jsonTree(std::span<const ShownNode> nodes, Labelled expression)
{
    std::string out;
    appendHead(out, expression);
    // An empty list gives value 0 and an empty tree array. The test has to come first, since front
    // on an empty span is undefined.
    out.append(",\"value\":").append(std::to_string(nodes.empty() ? 0 : nodes.front().value)).append(",\"tree\":[");
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        const ShownNode& node = nodes[index];
        out += index == 0 ? "{\"class\":" : ",{\"class\":";
        appendString(out, className(node.kind));
        out.append(",\"value\":").append(std::to_string(node.value)).append(",\"marks\":[");
        if (node.mark != Mark::none) {
            appendString(out, markName(node.mark));
        }
        out.append("],\"span\":[").append(std::to_string(node.begin)).append(",").append(std::to_string(node.end));
        out += "],\"operands\":[";
        // Operands are indices into this same tree array. Only as many as the arity are written,
        // so a constant gets [] and an unused slot's 0 is not taken for a link to the root.
        const std::size_t arity = expression_tree::factsOf(node.kind).arity;
        for (std::size_t operand = 0; operand < arity; ++operand) {
            out.append(operand == 0 ? "" : ",").append(std::to_string(node.operands.at(operand)));
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

std::string jsonRefusal(Labelled expression, std::string_view message, std::optional<std::size_t> column)
{
    std::string out;
    appendHead(out, expression);
    out += R"(,"refusal":{"message":)";
    appendString(out, message);
    // Without a column the field is null, not left out. The first brace closes the refusal, the
    // second the object appendHead opened.
    out.append(",\"column\":").append(column ? std::to_string(*column) : "null").append("}}\n");
    return out;
}

} // namespace show
