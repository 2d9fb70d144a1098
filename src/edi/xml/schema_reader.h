#pragma once

#include "edi/model/basic_data_model.h"
#include "edi/xml/dm_xml_node.h"

namespace qx5 {

/// Builds the tree of an XML message in `model`, and gives its root. Named types and referenced elements are copied
/// into `schema` where they are used, so that each node has a declaration of its own for its mapping rule.
/// Throws when the schema has no element, or a declaration without name.
TDMXMLNode& BuildDMNodeTree(XmlDocument& schema, BasicDataModel& model);

} // namespace qx5
