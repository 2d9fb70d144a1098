/*
 * Derives the XML names and namespaces that stand for message types and model nodes. Root name and
 * namespace come from the message's class and type, or from the structure file's name for classes
 * without a type. Node names are reduced to a small character set, which can make siblings equal;
 * `Name` marks these, and `Of` caches the result for each node.
 */
#include "edi/model/generic_xml/xml_names.h"

#include "foundation/text.h"
#include "platform/format.h"

#include <map>

namespace qx5 {
namespace {

/// Flat files and XML messages have no type of their own, and go by their structure file.
bool IsNamedByFile(const TMsgInfos& info) {
    return SameText(info.classID, kClassFlatFile) || SameText(info.classID, kClassXml);
}

std::string FileStem(const TMsgInfos& info) {
    return Path(info.fileName).stem();
}

std::string WithoutLast(std::string text, char last) {
    if (text.ends_with(last))
        text.pop_back();
    return text;
}

bool IsLetter(char c) {
    return UpCase(c) >= 'A' && UpCase(c) <= 'Z';
}

} // namespace

std::string GenericNamespacePrefix() {
    return Format("%sv1/", kSchemaNamespaceBase);
}

std::string GetBaseElement(const TMsgInfos& info) {
    std::string name = IsNamedByFile(info) ? FileStem(info) : ReplaceAll(info.typeID, "|", "_");
    // The class goes in front unless the type starts with it: class "AB" gives "AB_C_D" for the
    // type "C|D|" and "AB_C" for "AB|C|". The last "_" is cut off.
    if (IsNamedByFile(info) || !StartsWithText(name, info.classID))
        name = info.classID + '_' + name;
    return WithoutLast(UpperCase(name), '_');
}

std::string GetNamespaceURI(const TMsgInfos& info) {
    // "/" separates the parts of the URI, so it is removed from within a part.
    const std::string classWord = ReplaceAll(LowerCase(info.classID), "/", "");
    std::string uri = GenericNamespacePrefix() + classWord;
    if (IsNamedByFile(info)) {
        uri += '/' + LowerCase(FileStem(info));
    } else if (!SameText(info.typeID, classWord)) {
        const std::vector<std::string> parts = SplitStrings(LowerCase(info.typeID), '|');
        // Skips a part that repeats the class or equals the next one, but keeps the last: class
        // "ab" with type "AB|C|C|D" ends in "ab/c/d".
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (i + 1 == parts.size() || (parts[i] != classWord && parts[i] != parts[i + 1]))
                uri += '/' + ReplaceAll(parts[i], "/", "");
    }
    return WithoutLast(uri, '/');
}

// "Größe-1" becomes "Groesse_1" and "1st" becomes "XML1st". Characters without a replacement are
// dropped, so the result can be empty, and different names can become equal.
std::string SanitizeNodeName(AnsiView name) {
    static const std::map<char, std::string_view> kReplacements = {
        {' ', "_"},     {'-', "_"},     {'.', "_"},     {':', "_"},     {'_', "_"},     {'\xC4', "Ae"},
        {'\xD6', "Oe"}, {'\xDC', "Ue"}, {'\xE4', "ae"}, {'\xF6', "oe"}, {'\xFC', "ue"}, {'\xDF', "ss"}};
    std::string clean;
    for (const char c : name) {
        if (IsLetter(c) || IsDigit(c))
            clean += c;
        else if (const auto replacement = kReplacements.find(c); replacement != kReplacements.end())
            clean += replacement->second;
    }
    return clean.empty() || IsLetter(clean.front()) ? clean : "XML" + clean;
}

const XmlNames::Members& XmlNames::Of(Node* node) {
    // References into the map stay valid as it grows, so callers may keep spans while other nodes
    // are added.
    const auto [entry, isNew] = members_.try_emplace(node);
    if (isNew)
        entry->second = {Name(model_.EnumFields(node)), Name(model_.EnumChildNodes(node))};
    return entry->second;
}

std::vector<NamedNode> XmlNames::Name(std::span<Node* const> siblings) {
    std::vector<NamedNode> named;
    for (Node* node : siblings) {
        std::string name = SanitizeNodeName(model_.GetNodeXMLTag(node));
        // Of three equal names, the first two are marked and the last is not.
        for (NamedNode& earlier : named)
            earlier.hasLaterTwin |= earlier.name == name;
        named.push_back({node, std::move(name)});
    }
    return named;
}

} // namespace qx5
