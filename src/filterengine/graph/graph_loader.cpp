/*
 * Turns a graph text into filters and connections in one pass over its tokens. After the header,
 * the operator behind the first word of a statement tells whether it is a parameter, a declaration
 * or a connection. Declarations hand new filters to the graph, and connections look them up there,
 * so a filter must be declared before a connection names it. The graph's own ends are reserved ids
 * that need no declaration. A nested graph is cut out as text and read by a loader of its own.
 */
#include "filterengine/graph/graph_loader.h"

#include "filterengine/model/filter_factory.h"
#include "foundation/numbers.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

// The outermost loader has depth 0, so 32 graphs can stand inside one another below it, and the
// next is refused. The bound matters because each level adds calls to the stack.
constexpr int kMaxNesting = 32;
constexpr std::string_view kInputId = "INPUT";
constexpr std::string_view kOutputId = "OUTPUT";

TokenizerRules GraphRules() {
    return {.operators = {"=", "{", "}", ".", "->", "|", "//", ",", "[", ":"}, .container = '"'};
}

template <typename... Args>
[[noreturn]] void Refuse(std::string_view pattern, const Args&... args) {
    SysWatch().RaiseError(Format(pattern, args...));
}

/// Which of a parameter's two values was given.
bool ReadSwitch(std::string_view parameter, const std::string& value, std::string_view on, std::string_view off) {
    // A value that is neither word is refused, not taken as the default. With "LOW" and "NORMAL",
    // "low" gives true and "Normal" false.
    if (!SameText(value, on) && !SameText(value, off))
        Refuse(Tr("Invalid parameter value (param \"%s\", invalid value \"%s\")"), parameter, UpperCase(value));
    return SameText(value, on);
}

std::string_view OrFirstPin(const std::string& pin) {
    // The view points into `pin` or to a literal, so it must not outlive the argument.
    return pin.empty() ? std::string_view("0") : pin;
}

} // namespace

GraphLoader::GraphLoader(TFilterGraph& graph, std::string text, int depth)
    : graph_(graph), tokens_(GraphRules(), std::move(text)), depth_(depth) {}

void GraphLoader::Load() {
    if (!tokens_.TokenChainMatch({"Q48", "|", "FILTERGRAPH", "|"}))
        Refuse(Tr("Stream is no FilterGraph!"));
    StrToInt(tokens_.NextToken()); // The version: any number will do.
    while (!tokens_.ParseEnd())
        ReadStatement();
}

bool GraphLoader::At(std::string_view symbol) const {
    return tokens_.CurrentToken() == symbol && !tokens_.CurrentIsQuoted();
}

bool GraphLoader::Accept(std::string_view symbol) {
    if (tokens_.Peek() != symbol)
        return false;
    tokens_.NextToken();
    return true;
}

void GraphLoader::ReadStatement() {
    const std::string first = tokens_.NextToken();
    if (At("//"))
        return tokens_.IgnoreRestOfLine();
    // The first word is kept and the operator becomes the current token, which is the one that
    // `At` looks at.
    tokens_.NextToken();
    if (At("="))
        ReadParameter(first);
    else if (At(":"))
        ReadDeclaration(first);
    else if (At(".") || At("->"))
        ReadConnection(first);
    else
        Refuse(Tr("Operator expected but none found following \"%s\"."), first);
}

// A repeated parameter overwrites the earlier value. A description is accepted and dropped.
void GraphLoader::ReadParameter(const std::string& name) {
    const std::string value = tokens_.NextToken();
    if (SameText(name, "breakgraph"))
        graph_.isBreakGraph_ = ReadSwitch("BreakFilter", value, "TRUE", "FALSE");
    else if (SameText(name, "priority"))
        graph_.lowPriority_ = ReadSwitch("Priority", value, "LOW", "NORMAL");
    else if (SameText(name, "sync"))
        graph_.batchedSync_ = ReadSwitch("Sync", value, "BATCH", "EACH");
    else if (SameText(name, "name"))
        graph_.name_ = value;
    else if (!SameText(name, "description"))
        Refuse(Tr("Unknown parameter name \"%s\""), name);
}

void GraphLoader::ReadDeclaration(const std::string& id) {
    // Connections take these two ids for the graph's own ends, so a filter of that name could not
    // be told from them.
    if (SameText(id, kInputId) || SameText(id, kOutputId))
        Refuse(Tr("\"%s\" not allowed as filter ID"), id);
    if (graph_.GetFilterByID(id))
        Refuse(Tr("Redeclaration of %s"), id);

    const bool nested = Accept("[");
    const std::string className = nested ? "TFilterGraph" : tokens_.NextToken();
    auto filter = nested ? ReadNestedGraph(id) : FilterFactory().CreateFilter(className);
    if (!filter)
        Refuse(Tr("Unknown filter class %s"), className);
    // A nested graph has been read in full by now, before it is placed in its parent.
    filter->Place(&graph_, id);

    if (Accept("{"))
        filter->ReadProperties(ReadPropertyBlock(id), className);
    else if (filter->RequiresProperties())
        Refuse("Missing required property declaration for filter \"%s : %s\"", id, className);
    filter->Init();

    // Counted only after the properties are read and `Init` has run. A filter without inputs would
    // never be reached through a connection, so the run has to start it itself, in the order of
    // declaration.
    if (filter->GetInputPins().Count() == 0)
        graph_.startFilters_.push_back(filter.get());
    // The graph owns the filter from here on. The plain pointer among the start filters stays
    // good, as moving the owner does not move the filter.
    graph_.filters_.push_back(std::move(filter));
}

std::unique_ptr<TFilterObject> GraphLoader::ReadNestedGraph(const std::string& id) {
    auto text = tokens_.ContainerText('[', ']');
    if (!text)
        Refuse(Tr("Missing \"]\""));
    if (depth_ >= kMaxNesting)
        Refuse(Tr("Filter graphs are nested too deeply at \"%s\"."), id);
    auto nested = std::make_unique<TFilterGraph>(id);
    GraphLoader(*nested, std::move(*text), depth_ + 1).Load();
    return nested;
}

std::string GraphLoader::NextInBlock() {
    // Comments are skipped between any two tokens of a block. If the text ends before a "}" was
    // found, that is a fault.
    while (!tokens_.ParseEnd()) {
        tokens_.NextToken();
        if (!At("//"))
            return tokens_.CurrentToken();
        tokens_.IgnoreRestOfLine();
    }
    Refuse(Tr("Missing \"}\""));
}

std::vector<PropertyText> GraphLoader::ReadPropertyBlock(const std::string& id) {
    const auto expect = [&](std::string_view symbol) {
        if (!At(symbol))
            Refuse("Property read error at filter \"%s\": \"%s\" expected, \"%s\" found!", id, symbol,
                   tokens_.CurrentToken());
    };
    std::vector<PropertyText> properties;
    // For {A="1",B="2"} each round reads a name, "=", a value and then "," or "}". An empty block
    // ends at the loop's condition, and so does one with a comma before the "}". A quoted "}" is
    // an ordinary value, since `At` does not match quoted text.
    for (std::string name = NextInBlock(); !At("}"); name = NextInBlock()) {
        NextInBlock();
        if (name.empty() && At("}"))
            break;
        expect("=");
        properties.push_back({name, NextInBlock()});
        NextInBlock();
        if (At("}"))
            break;
        expect(",");
    }
    return properties;
}

void GraphLoader::ReadConnection(const std::string& sourceId) {
    // Must be asked before the next token is read. Without a pin the current token is already the
    // "->", so it is looked for below only after a pin name.
    const bool namesPin = At(".");
    TOutputPin& output = SourcePin(sourceId, namesPin ? tokens_.NextToken() : "");
    if (namesPin && !Accept("->"))
        Refuse(Tr("Missing \"->\""));

    const std::string targetId = tokens_.NextToken();
    // "Input->Input" passes this test, as no filter has that id, but `TargetPin` then refuses it
    // as unknown.
    if (SameText(targetId, sourceId) && graph_.GetFilterByID(targetId))
        Refuse(Tr("Circular reference at %s. Can't connect a filter to itself."), targetId);
    if (!TargetPin(targetId, Accept(".") ? tokens_.NextTokenU() : "").Connect(output))
        Refuse(Tr("Error connecting pins"));
}

// Only the graph's own input makes pins on demand; those of a filter must exist. A filter without
// numbered outputs is refused here even when its error pin is named.
TOutputPin& GraphLoader::SourcePin(const std::string& id, const std::string& pin) {
    TOutputPin* found = nullptr;
    if (SameText(id, kInputId))
        found = graph_.Input().ProvidePin(OrFirstPin(pin));
    else if (TFilterObject* filter = graph_.GetFilterByID(id); !filter)
        Refuse(Tr("Unknown filter %s"), id);
    else if (filter->GetOutputPins().Count() > 0)
        found = filter->GetOutputPins().GetByName(OrFirstPin(pin));
    if (!found)
        Refuse(Tr("Invalid output pin identifier \"%s\" in connection from filter \"%s\""), pin, id);
    return *found;
}

// The mirror of `SourcePin`: pins are made only on the graph's own output. The error name is
// refused before any lookup, so it cannot reach the output's input "Error".
TInputPin& GraphLoader::TargetPin(const std::string& id, const std::string& pin) {
    TFilterObject* const filter = graph_.GetFilterByID(id);
    if (!filter && !SameText(id, kOutputId))
        Refuse(Tr("Unknown filter ID \"%s\""), id);
    if (pin == TOutputPinList::kErrorPinName)
        Refuse(Tr("Connections to Output.Error not allowed (found in \"%s\")."), id);

    TInputPin* found = nullptr;
    if (!filter)
        found = graph_.Output().ProvidePin(OrFirstPin(pin));
    else if (const auto index = filter->GetInputPins().IndexOf(OrFirstPin(pin)))
        found = &filter->GetInputPins()[*index];
    if (!found)
        Refuse(Tr("Invalid input pin identifier \"%s\" in connection to filter \"%s\""), pin, id);
    return *found;
}

} // namespace qx5
