#pragma once

// Shared by the source files of the XML wrapper only.

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qx5::xml_internal {

/// What a document keeps beside its tree; nodes find it through the tree's private pointer.
struct DocumentData {
    std::unordered_set<xmlNode*> detached; ///< kept until the document ends, so that handles stay valid
    std::map<std::string, std::string> xpathNamespaces;
};

inline DocumentData& DataOf(const xmlNode* node) {
    return *static_cast<DocumentData*>(node->doc->_private);
}

inline const xmlChar* Chars(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

inline std::string_view View(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}

/// Copies and frees a text that the library allocated.
inline std::string Take(xmlChar* text) {
    std::string result(View(text));
    xmlFree(text);
    return result;
}

} // namespace qx5::xml_internal
