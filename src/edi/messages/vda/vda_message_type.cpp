/*
 * Recognises a message by its first record and supplies the behaviour that VDA message types
 * share. Init copies the row for a type ID into type_, and the later calls take actions, structure
 * files, text function and settings section from there, so it has to run first. Printing goes from
 * the stream through the structure file to a TVDADataMessage, then through the row's text function
 * to the printer. Settings are declared and read under the same "EDI|VDA|section|key" path.
 */
#include "edi/messages/vda/vda_message_type.h"

#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "edi/messages/vda/generic_texts.h"
#include "edi/model/definition_files.h"
#include "edi/vda/vda_records.h"
#include "foundation/text.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

using enum TMessageAction;

struct FirstRecord {
    std::string_view recordType;
    const char* typeID;
};

// The IDs 4905, 4907, 4908 and 4913 are recognised here but have no row in GenericTypes(), so
// TMessageVDA::Init alone leaves type_ blank for them: no actions and no text.
constexpr FirstRecord kFirstRecords[] = {{"511", "4905"}, {"551", "4915"}, {"611", "6111"}, {"631", "6311"},
                                         {"661", "4916"}, {"711", "4913"}, {"721", "4927"}, {"731", "4920"},
                                         {"751", "4921"}, {"811", "4906"}, {"821", "4908"}, {"911", "4907"}};

constexpr std::size_t kTypeAndVersionSize = 5;

// The three action sets of a row are those for an undefined mode, for incoming and for outgoing
// messages, in this order; the structure files are the German one, then the English one. A 4906,
// for instance, offers no action for incoming messages.
std::vector<VdaTypeInfo> GenericTypes() {
    constexpr TMessageActions kAll{maView, maPrint, maSkip, maSend};
    constexpr TMessageActions kNoSend{maView, maPrint, maSkip};
    // For the rows without a text function, for which ToStrings gives none.
    constexpr TMessageActions kNoPrint{maView, maSkip, maSend};
    // clang-format off
    return {
        {"4906", "VDA 4906", TrEdi("VDA 4906 - Invoice"), kAll, {}, {maView, maPrint, maSend},
         "VDA4906_2A.msg", "VDA4906_2A_e.msg", VDA4906DetailedText},
        {"4915", "VDA 4915", TrEdi("VDA 4915 - Detailed schedule"), kAll, kNoSend, {maSkip, maSend},
         "VDA4915_V02.msg", "VDA4915_V02_e.msg", VDA4915Text},
        {"4916", "VDA 4916", TrEdi("VDA 4916 - Schedule, just in sequence"), kAll, kNoSend, kAll,
         "VDA4916_V01.msg", "VDA4916_V01_e.msg", VDA4916Text},
        {"4920", "VDA 4920", TrEdi("VDA 4920 - Shipping Order"), kAll, {maPrint}, {maSend},
         "VDA4920_V01.msg", "VDA4920_V01_e.msg", VDA4920Text},
        {"4921", "VDA 4921", TrEdi("VDA 4921 - Delivery data"), kAll, {maPrint}, {maSend},
         "VDA4921_V01.msg", "VDA4921_V01_e.msg", VDA4921Text},
        {"4927", "VDA 4927", TrEdi("VDA 4927 - Loading equipment data"), kAll, {maPrint}, {maSend},
         "VDA4927_V03.msg", "VDA4927_V03_e.msg", VDA4927Text},
        {"6111", "Ford 611", "Ford - Advanced Carrier Information Record", kNoPrint, {maView, maSkip}, kNoPrint,
         "Ford_611.msg", "Ford_611_e.msg", nullptr, "Ford611"},
        {"6311", "Ford 631", "Ford - Advanced Carrier Input Record", kNoPrint, {maView, maSkip}, kNoPrint,
         "Ford_631.msg", "Ford_631_e.msg", nullptr, "Ford631"},
    };
    // clang-format on
}

} // namespace

IdentifiedType IdentifyVDAMsgTypes(Stream& stream) {
    const PositionKeeper keeper(stream);
    const Bytes start = stream.ReadUpTo(kTypeAndVersionSize);
    const auto found = std::ranges::find(kFirstRecords, start.substr(0, kVdaRecordTypeSize), &FirstRecord::recordType);
    // Fewer than five characters are never identified, even if the record type is known, because a
    // 4908 also needs the two that follow it.
    if (start.size() < kTypeAndVersionSize || found == std::end(kFirstRecords))
        return {};
    std::string typeID = found->typeID;
    // A first record that starts with "82101" gives the ID "4908|01". GetUniqueInfo builds its
    // type in the same form.
    if (typeID == "4908")
        typeID += '|' + ToUtf8(AsAnsi(start).substr(kVdaRecordTypeSize));
    return {.typeID = typeID, .typeHint = "VDA " + typeID};
}

void TMessageVDA::Init(std::string_view typeID) {
    const std::vector<VdaTypeInfo> types = GenericTypes();
    const auto found = std::ranges::find(types, typeID, &VdaTypeInfo::typeID);
    type_ = found == types.end() ? VdaTypeInfo() : *found;
    // The row of 4915 names no section, so its ID is also the section from which the settings are
    // read later.
    if (typeID == "4915")
        DefVdaCallOffSettings(typeID);
}

std::string TMessageVDA::PreferredMsgStructFile() const {
    const bool isGerman = StartsWithText(Settings().Get(kLanguage), "de");
    const std::string& wanted = isGerman ? type_.msgStructFileDE : type_.msgStructFileEN;
    const std::string& other = isGerman ? type_.msgStructFileEN : type_.msgStructFileDE;
    // The other language is returned unchecked. If neither file exists, the error comes when the
    // structure is read.
    return FileExists(StructurePath(wanted)) ? wanted : other;
}

std::string TMessageVDA::IniFileSectionName() const {
    // 6111 has the section "Ford611", 4906 simply "4906".
    return type_.iniSection.empty() ? type_.typeID : type_.iniSection;
}

TMessageActions TMessageVDA::Actions(TMessageActionMode mode) const {
    if (mode == TMessageActionMode::mamUndef)
        return type_.allActions;
    // Every mode but undefined and incoming counts as outgoing.
    return mode == TMessageActionMode::mamIncoming ? type_.inActions : type_.outActions;
}

TMessageAutoProcessOptions TMessageVDA::AutoProcOptions(std::string_view) const {
    // The type must have the action at all before its setting counts, so the Ford rows give no
    // automatic printing here. Without a stored or declared setting nothing is done automatically,
    // whereas for 4915 Init declares "Print" as true.
    return {.print = type_.allActions.Contains(maPrint) && VdaSetting(IniFileSectionName(), "Print", false),
            .send = type_.allActions.Contains(maSend) && VdaSetting(IniFileSectionName(), "Send", false)};
}

std::optional<UniqueInfo> TMessageVDA::GetUniqueInfo(Stream& stream) {
    try {
        const PositionKeeper keeper(stream);
        AnsiString header(kVdaRecordSize, ' ');
        stream.ReadExactly(header);
        // The offsets count from 0 in the first record: custNo lies at 5 to 13, id1 at 28 to 32
        // and the date directly behind it at 33 to 38.
        return UniqueInfo{.date = header.substr(33, 6),
                          .custNo = header.substr(5, 9),
                          .id1 = header.substr(28, 5),
                          .id2 = {},
                          .type = type_.typeID == "4908" ? "4908|" + header.substr(3, 2) : ToAnsi(type_.typeID)};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

void TMessageVDA::SkipMessage(Stream& stream) {
    SkipVdaMessage(stream);
}

std::optional<MessageText> TMessageVDA::ToStrings(Stream& stream, std::string_view userData, int identity) {
    // A type without a text function leaves the stream unread.
    const auto message = type_.getMessageText ? ReadMessage(stream) : std::nullopt;
    return message ? std::optional(type_.getMessageText(*message, {userData, identity})) : std::nullopt;
}

bool TMessageVDA::Print(Stream& stream, std::string_view userData, int identity) {
    const auto operation = SysWatch().BeginOperation("PRINTVDA");
    return PrintMessage(stream, userData, identity, Copies());
}

bool TMessageVDA::PrintDlg(Stream& stream, std::string_view userData, int identity) {
    // The dialog comes first, so cancelling it costs no reading and gives false, as a message
    // without a text does.
    const auto copies = AskForPrinter();
    return copies && PrintMessage(stream, userData, identity, *copies);
}

bool TMessageVDA::PrintMessage(Stream& stream, std::string_view userData, int identity, int copies) {
    auto text = ToStrings(stream, userData, identity);
    return text && PrintText(std::move(*text), FontInfo(), copies);
}

TFontInfo TMessageVDA::FontInfo() const {
    if (type_.typeID == "4916")
        return {.fontSize = -1, .maxLines = kMaxLines4916, .maxCharsPerLine = 100};
    return {};
}

std::optional<TVDADataMessage> TMessageVDA::ReadMessage(Stream& stream) const {
    return TVDADataMessage::Read(stream, PreferredMsgStructFile());
}

bool TMessageVDA::PrintText(MessageText text, const TFontInfo& font, int copies) const {
    return PrintStrings({.lines = std::move(text.lines),
                         .header = std::move(text.header),
                         .footer = std::move(text.footer),
                         .font = font,
                         .copies = copies,
                         .title = GetName()});
}

int TMessageVDA::Copies() const {
    return VdaSetting(IniFileSectionName(), "Copies", 1);
}

std::optional<int> TMessageVDA::AskForPrinter() const {
    const std::string section = IniFileSectionName();
    // Presets the printer before the dialog opens. The fallbacks count only for keys that are
    // neither stored nor declared; for 4915 the declared paper is kPaperA4.
    TextPrinter().Select({.printerName = VdaSetting(section, "Printer", ""),
                          .paper = VdaSetting(section, "Paper", 0),
                          .bin = VdaSetting(section, "Bin", 0),
                          .orientation = ToOrientation(VdaSetting(section, "Orientation", 0))});
    return TextPrinter().ShowPrintDialog(Copies());
}

void DefVdaSetting(std::string_view section, std::string_view key, SettingValue defaultValue) {
    // The path has to match the one VdaSetting builds, such as "EDI|VDA|4915|Print", or the
    // default is not found when the setting is read.
    Settings().DefSetting(Format("EDI|VDA|%s|%s", section, key), TSettingMode::smGlobal, std::move(defaultValue));
}

void DefVdaPrinterSettings(std::string_view section) {
    DefVdaSetting(section, "Printer", "");
    DefVdaSetting(section, "Paper", kPaperA4);
    DefVdaSetting(section, "Orientation", 0);
    DefVdaSetting(section, "Bin", 0);
}

void DefVdaCallOffSettings(std::string_view section) {
    DefVdaPrinterSettings(section);
    DefVdaSetting(section, "Print", true);
    for (const char* key : {"Send", "OnePosPP", "CRLF"})
        DefVdaSetting(section, key, false);
}

bool ListAdmitsPartner(std::string_view keyCodes, std::string_view partnerID) {
    const std::vector<std::string> listed = ParseCommaText(keyCodes);
    // An empty list admits everyone here, while ListNamesPartner finds nobody in one.
    return partnerID.empty() || listed.empty() ||
           std::ranges::any_of(listed, [&](const std::string& keyCode) { return SameText(keyCode, partnerID); });
}

bool ListNamesPartner(std::string_view list, std::string_view partnerName) {
    const std::string keyCode = Partners().NameToKeyCode(partnerName);
    return std::ranges::any_of(ParseCommaText(list), [&](const std::string& item) {
        // An empty item would otherwise match a partner whose key code or name is empty.
        return !item.empty() && (SameText(item, keyCode) || SameText(item, partnerName));
    });
}

} // namespace qx5
