/*
 * Keeps settings in an XML file, where a path such as "Increments|A|B" leads from the root to its
 * child A and on to B. Read and GetValues follow a path with Walk and change nothing; Write lets
 * Walk add what is lacking, or removes an element, and then saves. They share one document holder,
 * which gets its file name from FileOf and its contents from Load.
 */
#include "common/settings/xml_io_handler.h"

#include "foundation/text.h"
#include "foundation/xml_helpers.h"

namespace qx5 {
namespace {

// With ";name;" the part before the first semicolon is empty, so the name is parts[1]. Text
// without a semicolon is the name itself.
std::string FileOf(std::string_view parameter) {
    const std::vector<std::string> parts = SplitStrings(parameter, ';');
    return parts.size() > 1 ? parts[1] : std::string(parameter);
}

// An absent file gives a document without a root, which Write creates when it needs one.
XmlDocument Load(const Path& file) {
    return FileExists(file) ? XmlDocument::LoadFile(file) : XmlDocument();
}

/// A name that XML allows: "_" goes before a leading digit, and any other unfit byte becomes "_xHH".
std::string ElementName(std::string_view pathElement) {
    // "7-a b" becomes "_7-a_x20b"; a "-" in front is unfit to begin a name and becomes "_x2D".
    std::string name = pathElement.empty() || IsDigit(pathElement.front()) ? "_" : "";
    for (const char c : pathElement) {
        const bool isLetter = UpCase(c) >= 'A' && UpCase(c) <= 'Z';
        if (isLetter || IsDigit(c) || c == '_' || (c == '-' && !name.empty()))
            name += c;
        else
            name += Format("_x%02X", static_cast<unsigned char>(c));
    }
    return name;
}

// Letter case is ignored, and the first match in document order wins.
XmlNode ChildOf(XmlNode parent, std::string_view name) {
    for (const XmlNode child : parent.Elements())
        if (SameText(child.Name(), name))
            return child;
    return {};
}

/// The root stands for the area, whatever its name.
XmlNode Walk(XmlNode root, std::string_view path, bool create) {
    const std::vector<std::string> elements = SplitStrings(path, '|');
    XmlNode node = root;
    // Element 0 is the area, which the root stands for. The loop ends early once a child is
    // missing and may not be created.
    for (std::size_t i = 1; i < elements.size() && node; ++i) {
        const std::string name = ElementName(elements[i]);
        const XmlNode child = ChildOf(node, name);
        node = !child && create ? node.AppendElement(name) : child;
    }
    return node;
}

// An element with children only groups others, so it reads as an empty setting and GetValues
// passes over it.
bool IsValue(XmlNode node) {
    return node && node.Elements().empty();
}

} // namespace

TXMLIOHandler::TXMLIOHandler(std::string_view parameter) : file_(FileOf(parameter), Load) {}

SettingValue TXMLIOHandler::Read(std::string_view path, TSettingMode) {
    const XmlNode node = Walk(file_.Read().Root(), path, false);
    return IsValue(node) ? SettingValue(node.Text()) : SettingValue();
}

NamedValues TXMLIOHandler::GetValues(std::string_view path, TSettingMode) {
    NamedValues values;
    for (const XmlNode child : Walk(file_.Read().Root(), path, false).Elements())
        if (IsValue(child))
            values.emplace_back(child.Name(), child.Text());
    return values;
}

void TXMLIOHandler::Write(std::span<const SettingChange> changes) {
    file_.Update([&](XmlDocument& document, const Path& file) {
        for (const SettingChange& change : changes) {
            if (!document.Root())
                document.CreateRoot(ElementName(change.path.substr(0, change.path.find('|'))));
            // An empty value means deletion, so it must not build the elements it is to remove.
            const XmlNode node = Walk(document.Root(), change.path, !change.value.IsEmpty());
            if (!change.value.IsEmpty())
                node.SetText(change.value.AsString());
            else if (node && node != document.Root())
                node.Remove();
        }
        SaveXMLFormatted(document, file);
    });
}

} // namespace qx5
