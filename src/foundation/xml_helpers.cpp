#include "foundation/xml_helpers.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/format.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

/// [@name='value'] or [./name='value']
struct Condition {
    bool onAttribute;
    std::string name;
    std::string value;
};

struct Step {
    std::string name;
    std::vector<Condition> conditions;
};

/// Splits at each `separator` that stands outside quotes and brackets; with "[", before each such bracket.
std::vector<std::string_view> SplitOutside(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quote && depth == 0 && c == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '\'' || c == '"')
            quote = c;
        else
            depth += (c == '[') - (c == ']');
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

/// `predicate` lacks its opening bracket. The library works out the value, however it is quoted.
Condition ParseCondition(std::string_view predicate, XmlNode context) {
    const std::size_t equals = predicate.find('=');
    if (equals == predicate.npos || !predicate.ends_with(']'))
        throw EXmlError(Format("Cannot create an element for the condition [%s", predicate));
    std::string name = Trim(predicate.substr(0, equals));
    const bool onAttribute = name.starts_with('@');
    name.erase(0, onAttribute ? 1 : name.starts_with("./") ? 2 : 0);
    return {onAttribute, name, context.Evaluate(predicate.substr(equals + 1, predicate.size() - equals - 2))};
}

Step ParseStep(std::string_view text, XmlNode context) {
    const auto pieces = SplitOutside(text, '[');
    Step step{Trim(pieces.front()), {}};
    for (std::size_t i = 1; i < pieces.size(); ++i)
        step.conditions.push_back(ParseCondition(pieces[i], context));
    return step;
}

bool Meets(XmlNode element, const Condition& condition) {
    if (condition.onAttribute)
        return element.Attribute(condition.name) == condition.value;
    const auto children = element.Elements(condition.name);
    return std::ranges::any_of(children, [&](XmlNode child) { return child.Text() == condition.value; });
}

XmlNode ForceStep(XmlNode parent, const Step& step) {
    for (const XmlNode element : parent.Elements(step.name)) {
        if (std::ranges::all_of(step.conditions, [&](const Condition& condition) { return Meets(element, condition); }))
            return element;
    }
    const XmlNode element = parent.AppendElement(step.name);
    for (const Condition& condition : step.conditions) {
        if (condition.onAttribute)
            element.SetAttribute(condition.name, condition.value);
        else
            element.AppendTextElement(condition.name, condition.value);
    }
    return element;
}

bool IsPlainName(std::string_view name) {
    return !name.starts_with('.') && name.find_first_of("/[@*(") == name.npos;
}

XmlNode FindChild(XmlNode node, std::string_view name) {
    if (name.empty())
        return {};
    if (const XmlNode child = node.Child(name); child || (IsPlainName(name) && name.find(':') == name.npos))
        return child;
    return node.SelectNode((name.starts_with('/') ? "." : "./") + std::string(name));
}

/// Reads ahead, past a byte order mark and white space of any Unicode encoding.
bool StartsWithMarkup(Source& source) {
    constexpr std::string_view skipped("\xEF\xBB\xBF\xFE\xFF \t\r\n\0", 10);
    for (Bytes block; !(block = source.ReadUpTo(256)).empty();) {
        if (const std::size_t first = block.find_first_not_of(skipped); first != block.npos)
            return block[first] == '<';
    }
    return false;
}

} // namespace

XmlNode ForceXPath(std::string_view path, XmlNode start) {
    XmlNode node = start;
    for (const std::string_view step : SplitOutside(path, '/')) {
        if (!step.empty() && step != ".")
            node = ForceStep(node, ParseStep(step, node));
    }
    return node;
}

XmlNode ForceXPath(std::string_view path, XmlDocument& document) {
    return ForceXPath(path, document.Node());
}

XmlNode ForceXPathAndSetValue(std::string_view path, XmlNode start, const XmlValue& value) {
    const XmlNode element = ForceXPath(path, start);
    element.SetText(value.Text());
    return element;
}

std::string GetChildValue(std::string_view name, XmlNode node) {
    return FindChild(node, name).Text();
}

int GetChildValueAsInt(std::string_view name, XmlNode node, int fallback) {
    return StrToIntDef(Trim(GetChildValue(name, node)), fallback);
}

bool GetChildValueAsBool(std::string_view name, XmlNode node, bool fallback) {
    const std::string text = Trim(GetChildValue(name, node));
    return SameText(text, "true") || (!SameText(text, "false") && StrToIntDef(text, fallback) != 0);
}

int GetIntValue(std::string_view xpath, XmlNode node) {
    return StrToIntDef(Trim(node.SelectNode(xpath).Text()), 0);
}

XmlNode SetChildValue(XmlNode node, std::string_view name, const XmlValue& value) {
    return ForceXPathAndSetValue(name, node, value);
}

XmlNode SetChildValue(XmlNode node, std::string_view name, const XmlValue& value, std::string_view namespaceUri) {
    XmlNode child = node.Child(name);
    if (!child)
        child = node.AppendElementNs(name, namespaceUri);
    child.SetText(value.Text());
    return child;
}

XmlNode SetChildValueDef(XmlNode node, std::string_view name, const XmlValue& value, const XmlValue& defaultValue) {
    if (value.Text() != defaultValue.Text())
        return SetChildValue(node, name, value);
    FindChild(node, name).Remove();
    return {};
}

std::string GetAttribute(std::string_view name, XmlNode node) {
    return node.Attribute(name).value_or("");
}

int GetAttributeInteger(XmlNode node, std::string_view name, int fallback) {
    return StrToIntDef(Trim(GetAttribute(name, node)), fallback);
}

bool HasAttribute(XmlNode node, std::string_view name) {
    return node.Attribute(name).has_value();
}

void SetAttribute(XmlNode node, std::string_view name, const XmlValue& value, const XmlValue& defaultValue) {
    if (value.Text().empty() || value.Text() == defaultValue.Text())
        node.RemoveAttribute(name);
    else
        node.SetAttribute(name, value.Text());
}

void SetAttribute(const std::vector<XmlNode>& nodes, std::string_view name, const XmlValue& value,
                  const XmlValue& defaultValue) {
    for (const XmlNode node : nodes)
        SetAttribute(node, name, value, defaultValue);
}

void SetAttributeInteger(XmlNode node, std::string_view name, int value, int defaultValue) {
    SetAttribute(node, name, value, defaultValue);
}

bool DelEmptyNodes(XmlNode node) {
    for (const XmlNode child : node.Elements()) {
        if (DelEmptyNodes(child))
            child.Remove();
    }
    const auto isBlank = [](XmlNode part) { return !part.IsElement() && IsBlank(part.Text()); };
    return std::ranges::all_of(node.Children(), isBlank) && std::ranges::all_of(node.Attributes(), isBlank);
}

std::optional<XmlDocument> GetXMLFromStream(Stream& stream) {
    const std::int64_t start = stream.Position();
    const PositionKeeper keeper(stream);
    if (!StartsWithMarkup(stream))
        return std::nullopt;
    stream.Seek(start);
    try {
        return XmlDocument::Load(stream);
    } catch (const EXmlError&) {
        return std::nullopt;
    }
}

void SaveXMLFormatted(const XmlDocument& document, Sink& sink, bool standalone) {
    document.Save(sink, {.indent = true, .byteOrderMark = true, .standalone = standalone});
}

void SaveXMLFormatted(const XmlDocument& document, const Path& file, bool standalone, FileRights rights) {
    DurableFile output(file, rights);
    SaveXMLFormatted(document, output, standalone);
    output.Commit();
}

} // namespace qx5
