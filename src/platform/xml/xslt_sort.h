#pragma once

// Shared by the source files of the XML wrapper only.

#include <libxml/tree.h>
// The library's locale header, which its other headers include, does not declare its functions for C++ itself.
extern "C" {
#include <libxslt/xsltlocale.h>
}
#include <libxslt/xsltInternals.h>

namespace qx5::xml_internal {

/// Puts the transformation's current node list in the order of `xsl:sort` elements `sorts`, as the style library's own
/// sort orders it (text bytes or the language's collation, numbers with NaN first, each key ascending or descending,
/// ties in the order the nodes came), but cheaper: each key is computed once a node, and the nodes are sorted in
/// n log n steps, where the library's sort takes some n^1.5 steps for a list of n and grows faster than its rows.
/// Unlike the library's, it writes nothing into the compiled sheet, so that transformations at once may share one.
void SortNodeList(xsltTransformContext* context, xmlNode** sorts, int count);

} // namespace qx5::xml_internal
