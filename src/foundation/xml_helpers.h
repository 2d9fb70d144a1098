#pragma once

#include "platform/file_stream.h"
#include "platform/xml/xml.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading and writing configuration documents. Wherever a child is named, a path may stand ("a/b", "a[@id='1']");
// a plain name matches in any namespace.

namespace qx5 {

/// A text, number or truth value ("true", "false") as it goes into a document.
class XmlValue {
public:
    XmlValue(const char* text) : text_(text) {}
    XmlValue(std::string_view text) : text_(text) {}
    XmlValue(std::string text) : text_(std::move(text)) {}
    XmlValue(std::same_as<bool> auto flag) : text_(flag ? "true" : "false") {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>) XmlValue(Number number)
        : text_(std::to_string(number)) {}

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

/// The element at a path of element steps below `start`, with what is missing created. A step may have predicates
/// [@attribute='value'] and [./child='value'], which a created element receives. Values from outside go in through
/// `XPathLiteral`.
XmlNode ForceXPath(std::string_view path, XmlNode start);
/// The same from the document, so that the first step names the root element.
XmlNode ForceXPath(std::string_view path, XmlDocument& document);
XmlNode ForceXPathAndSetValue(std::string_view path, XmlNode start, const XmlValue& value);

/// Empty, or the fallback, when the child is missing or its text does not convert.
std::string GetChildValue(std::string_view name, XmlNode node);
int GetChildValueAsInt(std::string_view name, XmlNode node, int fallback = 0);
bool GetChildValueAsBool(std::string_view name, XmlNode node, bool fallback = false);
/// The number in the node that `xpath` selects, or 0.
int GetIntValue(std::string_view xpath, XmlNode node);

/// Sets the text of a child, which is created when missing, and gives the child.
XmlNode SetChildValue(XmlNode node, std::string_view name, const XmlValue& value);
XmlNode SetChildValue(XmlNode node, std::string_view name, const XmlValue& value, std::string_view namespaceUri);
/// The same, but the default is written as no child at all.
XmlNode SetChildValueDef(XmlNode node, std::string_view name, const XmlValue& value, const XmlValue& defaultValue);

std::string GetAttribute(std::string_view name, XmlNode node);
int GetAttributeInteger(XmlNode node, std::string_view name, int fallback = 0);
bool HasAttribute(XmlNode node, std::string_view name);
/// An empty value and the default are written as no attribute at all.
void SetAttribute(XmlNode node, std::string_view name, const XmlValue& value, const XmlValue& defaultValue = "");
void SetAttribute(const std::vector<XmlNode>& nodes, std::string_view name, const XmlValue& value,
                  const XmlValue& defaultValue = "");
void SetAttributeInteger(XmlNode node, std::string_view name, int value, int defaultValue);

/// Removes the elements below `node` that hold nothing but blanks, and tells whether `node` is now such a one.
bool DelEmptyNodes(XmlNode node);

/// The document at the stream's position, or none when no well-formed one stands there. The position stays.
std::optional<XmlDocument> GetXMLFromStream(Stream& stream);

/// Writes indented UTF-8 with a byte order mark and a declaration. A file is written durably.
void SaveXMLFormatted(const XmlDocument& document, Sink& sink, bool standalone = false);
void SaveXMLFormatted(const XmlDocument& document, const Path& file, bool standalone = false,
                      FileRights rights = FileRights::Normal);

} // namespace qx5
