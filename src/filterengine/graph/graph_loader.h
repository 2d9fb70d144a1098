#pragma once

#include "filterengine/graph/filter_graph.h"
#include "foundation/tokenizer.h"

namespace qx5 {

/// Reads a graph text into an empty graph. A fault is logged and thrown.
class GraphLoader {
public:
    GraphLoader(TFilterGraph& graph, std::string text, int depth = 0);
    void Load();

private:
    void ReadStatement();
    void ReadParameter(const std::string& name);
    void ReadDeclaration(const std::string& id);
    std::unique_ptr<TFilterObject> ReadNestedGraph(const std::string& id);
    std::vector<PropertyText> ReadPropertyBlock(const std::string& id);
    std::string NextInBlock();
    void ReadConnection(const std::string& sourceId);
    TOutputPin& SourcePin(const std::string& id, const std::string& pin);
    TInputPin& TargetPin(const std::string& id, const std::string& pin);

    /// Whether the token just read is that operator, and no quoted text that looks like it.
    bool At(std::string_view symbol) const;
    /// Reads the next token if it is that operator.
    bool Accept(std::string_view symbol);

    TFilterGraph& graph_;
    Utf8Tokenizer tokens_;
    int depth_;
};

} // namespace qx5
