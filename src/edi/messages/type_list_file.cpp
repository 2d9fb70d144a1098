/*
 * Reads the installed lists of message types, one file for each message class that has one. The
 * queries go through ReadTypeList, which loads and splits the file anew on each call and treats a
 * missing one as an empty list. RequireTypeList is the strict counterpart, for callers that must
 * tell a missing list from an empty one.
 */
#include "edi/messages/type_list_file.h"

#include "edi/model/definition_files.h"
#include "edi/model/msg_infos.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <set>

namespace qx5 {
namespace {

// The descriptions of the type lists shipped, for the catalogues; an operator's own stay as written.
[[maybe_unused]] constexpr const char* kShippedDescriptions[] = {
    TrEdiNoop("Delivery schedule"),        TrEdiNoop("Delivery just in time"),
    TrEdiNoop("Despatch advice"),          TrEdiNoop("Invoice"),
    TrEdiNoop("Purchase order"),           TrEdiNoop("Purchase order response"),
    TrEdiNoop("Transport instruction"),    TrEdiNoop("Transport instruction for vehicles"),
    TrEdiNoop("Purchase Order"),           TrEdiNoop("Planning Schedule"),
    TrEdiNoop("Shipping Schedule"),        TrEdiNoop("Ship Notice"),
    TrEdiNoop("Functional Acknowledgment")};

struct ListedType {
    std::string typeID;
    std::string description;
};

/// Empty for a class that has no list.
Path TypeListFile(std::string_view msgClass) {
    // The class ID must match a key exactly, case included, unlike the type IDs inside the files.
    static const std::map<std::string_view, std::string_view> kFiles = {{kTypeClassFlatFile, "$DATA$\\ff.dat"},
                                                                        {kClassEdifact, "$DATA$\\edifact.dat"},
                                                                        {kClassAscX12, "$DATA$\\ascx12.dat"},
                                                                        {kClassXml, "$DATA$\\xml.dat"}};
    const auto stored = kFiles.find(msgClass);
    return stored == kFiles.end() ? Path() : DefinitionPath(stored->second);
}

std::vector<ListedType> ReadTypeList(std::string_view msgClass) {
    const Path file = TypeListFile(msgClass);
    // Testing for the file first turns its absence into an empty result instead of an exception
    // from Load.
    if (file.empty() || !FileExists(file))
        return {};
    std::vector<ListedType> types;
    for (const std::string& line : SplitLines(ToUtf8(AsAnsi(*Definitions().Load(file)))))
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            types.push_back({line.substr(0, equals), line.substr(equals + 1)});
    return types;
}

} // namespace

std::vector<std::string> GetMsgTypes(std::string_view msgClass) {
    std::vector<std::string> typeIDs;
    std::set<std::string> seen;
    for (ListedType& type : ReadTypeList(msgClass))
        if (!Trim(type.typeID).empty() && seen.insert(UpperCase(type.typeID)).second)
            typeIDs.push_back(std::move(type.typeID));
    return typeIDs;
}

void RequireTypeList(std::string_view msgClass) {
    // The loaded content is not used; the call is made for the exception that Load throws.
    Definitions().Load(TypeListFile(msgClass));
}

std::string GetMsgTypeDescription(std::string_view msgClass, std::string_view typeID) {
    for (ListedType& type : ReadTypeList(msgClass))
        if (SameText(type.typeID, typeID))
            return type.description.empty() ? std::string() : TrEdi(type.description.c_str());
    return {};
}

} // namespace qx5
