#include "gui/edi_settings/edi_options_tree.h"

#include "edi/messages/vda/vda4913.h"
#include "gui/edi_settings/general_edi_page.h"
#include "gui/edi_settings/own_identities_page.h"
#include "gui/edi_settings/print_data_pages.h"
#include "gui/edi_settings/syntax_tabs.h"
#include "gui/edi_settings/vda_tabs.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// The tab that serves the class: by type ID, then by class, then by the type's data model.
const MessageTypeFrame* TabFor(const SettingsTabSheetFactory& tabs, const std::string& typeID,
                               MessageTypeClass msgClass) {
    if (const MessageTypeFrame* frame = tabs.RequestTabSheetByType(typeID))
        return frame;
    if (const MessageTypeFrame* frame = tabs.RequestTabSheet(msgClass))
        return frame;
    return tabs.RequestTabSheet(MsgTypList().ClassOfType(typeID));
}

OptionSheet TypeSheet(const MessageTypeFrame& frame, const MessageTypeTab& tab, const IMessageType& type,
                      std::size_t classIndex, std::string parentId) {
    return {.id = Format("EDIMsgType|%s|%d", tab.EDIMsgType, classIndex),
            .parentId = std::move(parentId),
            // A type names itself in the language in use when it is made: a new one for each showing.
            .caption =
                [typeID = tab.EDIMsgType, msgClass = tab.EDIMsgClass, name = type.GetName()] {
                    const auto current = TMessageTypeList::CreateInstanceOf(typeID, msgClass);
                    return current ? current->GetName() : name;
                },
            .treeCaption =
                [typeID = tab.EDIMsgType, msgClass = tab.EDIMsgClass, name = type.GetShortName()] {
                    const auto current = TMessageTypeList::CreateInstanceOf(typeID, msgClass);
                    return current ? current->GetShortName() : name;
                },
            .image = Ico::edi,
            .createFrame = [frame, tab] { return frame(tab); }};
}

/// The sheets of every registered message type, in the registry's order.
std::vector<OptionSheet> MessageTypeSheets(const SettingsTabSheetFactory& tabs) {
    std::vector<OptionSheet> sheets;
    for (const std::string& typeID : MsgTypList().GetMsgTypes()) {
        std::string parentOfFurther = kMessageTypesSheetId;
        const auto classes = MsgTypList().GetClasses(typeID);
        for (std::size_t index = 0; index < classes.size(); ++index) {
            const MessageTypeClass msgClass = classes[index];
            // The control protocol of delivery notes is set on the delivery note's own tab.
            if (msgClass == MessageTypeClassOf<TMessage4913_ProtocolPrint>)
                continue;
            const MessageTypeFrame* frame = TabFor(tabs, typeID, msgClass);
            if (!frame)
                continue;
            const std::unique_ptr<IMessageType> type = TMessageTypeList::CreateInstanceOf(typeID, msgClass);
            if (!type)
                continue;
            const MessageTypeTab tab{msgClass, typeID, type->IniFileSectionName()};
            sheets.push_back(TypeSheet(*frame, tab, *type, index, index == 0 ? kMessageTypesSheetId : parentOfFurther));
            if (index == 0)
                parentOfFurther = sheets.back().id;
        }
    }
    return sheets;
}

} // namespace

void AddEdiOptionSheets(OptionSheets& sheets, std::shared_ptr<const SettingsTabSheetFactory> tabs,
                        std::function<bool()> ediRuns) {
    sheets.Add({.id = kEdiSheetId,
                .sortOrder = 1,
                .caption = [] { return Tr("EDI settings"); },
                .treeCaption = [] { return Tr("EDI"); },
                .image = Ico::edi,
                .offered = ediRuns,
                .createFrame = CreateGeneralEdiPage});
    sheets.Add({.id = kMessageTypesSheetId,
                .parentId = kEdiSheetId,
                .sortOrder = 2,
                .caption = [] { return Tr("Message types"); },
                .image = Ico::none,
                .showSaveButton = false,
                .callOptionsChanged = false,
                .branchFolded = true}); // dozens of types, which would push the other settings out of sight
    for (OptionSheet sheet : {PrintInfoOptionSheet(), OwnAddressesOptionSheet(), PrintAddressesOptionSheet(),
                              AdditionalDataOptionSheet()}) {
        sheet.offered = ediRuns;
        sheets.Add(std::move(sheet));
    }
    sheets.AddSource([tabs = std::move(tabs), ediRuns = std::move(ediRuns)] {
        return ediRuns() ? MessageTypeSheets(*tabs) : std::vector<OptionSheet>{};
    });
}

void RegisterMessageTypeTabs(SettingsTabSheetFactory& tabs) {
    RegisterVdaTabs(tabs);
    RegisterSyntaxTabs(tabs);
}

} // namespace qx5
