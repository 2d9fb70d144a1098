#pragma once

#include "platform/path.h"

#include <concepts>
#include <string>
#include <vector>

namespace qx5 {

/// A value as it stands in a graph text.
class GraphValue {
public:
    /// The format has no escapes, so a text with a double quote throws.
    GraphValue(std::string_view text);
    GraphValue(const char* text) : GraphValue(std::string_view(text)) {}
    GraphValue(const std::string& text) : GraphValue(std::string_view(text)) {}
    GraphValue(const Path& path) : GraphValue(path.native()) {}
    GraphValue(bool value) : token_(value ? "true" : "false") {}
    GraphValue(std::integral auto number) : token_(std::to_string(number)) {}

    const std::string& Token() const { return token_; }

private:
    std::string token_;
};

struct GraphProperty {
    std::string_view name;
    GraphValue value;
};

/// Writes the text of a filter graph; all graph texts are made here, so that no value can change a graph's shape.
///
///     GraphText graph;
///     graph.Add("In", "TFilter_DirectInput")
///         .Then("GZip", "TFilter_GZip", {{"UseCMS", true}})
///         .Then("Writer", "TFilter_FileWriter", {{"FileName", folder / "*"}});
///
/// An end of a connection is a filter's id with an optional pin: "Splitter.1", "Inner.ERROR", "Input", "Output".
class GraphText {
public:
    using Properties = std::vector<GraphProperty>;

    /// "BreakGraph", "Priority", "Sync", "Name" or "Description".
    GraphText& Parameter(std::string_view name, const GraphValue& value);

    /// Declare a filter, or a nested graph, and make it the end of the chain.
    GraphText& Add(std::string_view id, std::string_view className, const Properties& properties = {});
    GraphText& Add(std::string_view id, const GraphText& nested);
    /// The same, and connect the former end of the chain to it.
    GraphText& Then(std::string_view id, std::string_view className, const Properties& properties = {});
    GraphText& Then(std::string_view id, const GraphText& nested);

    /// Makes `source` the end of the chain.
    GraphText& From(std::string_view source);
    /// Connects the end of the chain to a filter that is declared elsewhere, or to "Output".
    GraphText& To(std::string_view target);
    GraphText& Connect(std::string_view source, std::string_view target);

    /// The header, the parameters and declarations, and then the connections.
    std::string Text() const;

private:
    GraphText& Declare(std::string_view id, std::string_view definition);

    std::vector<std::string> declarations_;
    std::vector<std::string> connections_;
    std::string chainEnd_;
};

} // namespace qx5
