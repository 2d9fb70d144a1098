#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// The class ID under which flat-file types are listed and registered.
inline constexpr char kTypeClassFlatFile[] = "FLATFILE";

/// The type IDs that the installation lists for "UN/EDIFACT", "ASCX12", "XML" or "FLATFILE", in file order.
/// None for another class, or when its file is missing. The files hold lines of a type ID, "=" and a description.
std::vector<std::string> GetMsgTypes(std::string_view msgClass);

/// Throws `EOSError` when that file cannot be read.
void RequireTypeList(std::string_view msgClass);

/// What that file says of a type, whose ID is matched whatever its case, in the language in use where the catalogue
/// knows the text (as it knows those of the lists shipped); empty when nothing.
std::string GetMsgTypeDescription(std::string_view msgClass, std::string_view typeID);

} // namespace qx5
