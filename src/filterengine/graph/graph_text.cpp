/*
 * Builds a graph text through calls that can be chained. Declarations and connections are gathered
 * in separate lists, since the loader must have read a filter before a connection names it. The
 * end of the chain is the id declared last or set by hand, and the next link starts from it.
 * Values with a double quote and nested texts with unbalanced brackets are refused with an
 * exception.
 */
#include "filterengine/graph/graph_text.h"

#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// The end of a nested graph is found by counting brackets, those in quoted values too.
bool BracketsBalance(std::string_view text) {
    int depth = 0;
    for (const char c : text) {
        depth += (c == '[') - (c == ']');
        // The sum alone is not enough: "][" adds up to zero, but its first bracket would already
        // close the nested graph.
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace

GraphValue::GraphValue(std::string_view text) : token_(Format("\"%s\"", text)) {
    if (text.find('"') != text.npos)
        throw Exception(Format(Tr("A filter graph cannot hold a value with a double quote: %s"), text));
}

GraphText& GraphText::Parameter(std::string_view name, const GraphValue& value) {
    // Parameters share the list with the declarations and keep the order of the calls.
    declarations_.push_back(Format("%s=%s", name, value.Token()));
    return *this;
}

GraphText& GraphText::Declare(std::string_view id, std::string_view definition) {
    declarations_.push_back(Format("%s : %s", id, definition));
    return From(id);
}

GraphText& GraphText::Add(std::string_view id, std::string_view className, const Properties& properties) {
    std::vector<std::string> texts;
    for (const GraphProperty& property : properties)
        texts.push_back(Format("%s=%s", property.name, property.value.Token()));
    // A filter "Zip" of class "C" with Level 5 becomes "Zip : C {Level=5}"; without properties the
    // braces are left out.
    return Declare(id, texts.empty() ? std::string(className) : Format("%s {%s}", className, JoinStrings(texts, ",")));
}

GraphText& GraphText::Add(std::string_view id, const GraphText& nested) {
    // The text is taken now, header included, as the loader of a nested graph expects one. Later
    // changes to `nested` have no effect here.
    const std::string text = nested.Text();
    if (!BracketsBalance(text))
        throw Exception(Format(Tr("The nested filter graph \"%s\" cannot hold a value with a single bracket."), id));
    return Declare(id, "[" + text + "]");
}

GraphText& GraphText::Then(std::string_view id, std::string_view className, const Properties& properties) {
    // `To` must come first, because `Add` moves the end of the chain. From "In", adding "Zip"
    // writes "In->Zip" and leaves "Zip" as the end.
    return To(id).Add(id, className, properties);
}

GraphText& GraphText::Then(std::string_view id, const GraphText& nested) {
    return To(id).Add(id, nested);
}

GraphText& GraphText::From(std::string_view source) {
    chainEnd_ = source;
    return *this;
}

GraphText& GraphText::To(std::string_view target) {
    return Connect(chainEnd_, target);
}

GraphText& GraphText::Connect(std::string_view source, std::string_view target) {
    connections_.push_back(Format("%s->%s", source, target));
    return *this;
}

std::string GraphText::Text() const {
    // Every declaration precedes every connection, so `Connect` may be called before the filters
    // it names are added.
    return "Q48|FILTERGRAPH|01\r\n" + JoinLines(declarations_) + JoinLines(connections_);
}

} // namespace qx5
