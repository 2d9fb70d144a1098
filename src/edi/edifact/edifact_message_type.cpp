/*
 * Recognises EDIFACT messages by their service segments and turns them into text or print jobs.
 * ReadHeaders supplies the type, date and references for identification, for the unique info and
 * for the page header. Init derives the definition file and settings section from the type ID, and
 * the reading and printing methods rely on both, so it has to run before them. ToStrings, Print
 * and PrintDlg all get their lines through ReadText.
 */
#include "edi/edifact/edifact_message_type.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "common/printing/print_markup.h"
#include "edi/edifact/edi_parser.h"
#include "edi/edifact/edifact_model.h"
#include "edi/edifact/edifact_text.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/definition_files.h"
#include "edi/model/structure_reports.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

constexpr std::size_t kShortDateLength = 6;
constexpr std::size_t kLongDateLength = 8;

struct Headers {
    UniqueInfo info;
    bool hasGroup = false;
};

/// Reads the first UNH and, with `withInterchange`, the UNB in front of it. The stream's position stays.
std::optional<Headers> ReadHeaders(Stream& stream, bool withInterchange) {
    // The parser reads ahead and moves the stream, so the position is put back on leaving, also
    // when parsing throws.
    const PositionKeeper keeper(stream);
    TEdifactDModel model;
    model.ReadEdiFrame("S4");
    TEdiElement& unb = model.StructFrame();
    TEdiElement& unh = unb.MessageDef();

    TEdiParser parser(stream);
    if (withInterchange && parser.SkipToServiceSegment("UNB"))
        parser.ParseOccurrence(unb);
    // A UNH that comes first stops this search and gives false. The parser then stands at it, and
    // the next search finds it at once.
    const bool hasGroup = parser.SkipToServiceSegment("UNG");
    if (!parser.SkipToServiceSegment("UNH"))
        return std::nullopt;
    parser.ParseOccurrence(unh);

    AnsiString date = unb.ValueByID("0017");
    // An eight-digit CCYYMMDD loses its century, so that both forms give the YYMMDD that
    // PreparePrintJob reads.
    if (date.size() == kLongDateLength)
        date.erase(0, kLongDateLength - kShortDateLength);
    return Headers{{.date = date,
                    .custNo = unb.ValueByID("0004"),
                    .id1 = unb.ValueByID("0020"),
                    .id2 = unh.ValueByID("0062"),
                    .type = unh.ValueByID("0065") + '|' + unh.ValueByID("0054") + '|' + unh.ValueByID("0057")},
                   hasGroup};
}

// Turns an exception into a log entry and the same empty result as data without a UNH, so callers
// have one case to handle.
std::optional<Headers> TryReadHeaders(Stream& stream, bool withInterchange) {
    try {
        return ReadHeaders(stream, withInterchange);
    } catch (const std::exception& error) {
        LogFault(error, Format(TrEdi("Fatal error while identifying EDIFACT message: [%s] %s"), GradeTag(error),
                               error.what()));
        return std::nullopt;
    }
}

} // namespace

IdentifiedType IdentifyEDIFACTMsgType(Stream& stream) {
    // The type comes from the UNH alone, so the UNB is not read.
    const auto headers = TryReadHeaders(stream, false);
    if (!headers)
        return {};
    const std::string typeID = ToUtf8(headers->info.type);
    return {.typeID = typeID, .typeHint = "UN/EDIFACT " + typeID, .edifactUNG = headers->hasGroup};
}

void TMessageEDIFACTDefault::Init(std::string_view typeID) {
    // The generic XML form ends every type ID with a bar, also one that has a subset.
    if (std::ranges::count(typeID, '|') > 2 && typeID.ends_with('|'))
        typeID.remove_suffix(1);
    std::vector<std::string> parts = SplitStrings(UpperCase(typeID), '|');
    // A type ID with a single part gets an empty version, and subspan(2) below stays in range.
    parts.resize(std::max<std::size_t>(parts.size(), 2));
    const std::string& type = parts[0];
    const std::string& version = parts[1];
    const std::string subset = JoinStrings(std::span(parts).subspan(2), "|");

    const std::string subsetFile = Format("%s_D%s_%s.mss", type, version, subset);
    // For "ORDERS|96A|SUB1|" the name is ORDERS_D96A_SUB1.mss. It is used only if it passes as a
    // bare name and the file exists; otherwise ORDERS_D96A.msg serves.
    const bool hasSubsetFile =
        !subset.empty() && IsBareDefinitionName(subsetFile) && FileExists(StructurePath(subsetFile));
    msgFileName_ = hasSubsetFile ? subsetFile : Format("%s_D%s.msg", type, version);
    // A subset without a file of its own shares the settings section of the plain version, here
    // EDIFACTORDERS96A.
    iniSection_ = "EDIFACT" + type + version + (hasSubsetFile ? subset : "");
    shortName_ = "EDIFACT " + (subset.empty() ? type + ' ' + version : subset);
    const std::string description = GetMsgTypeDescription(kClassEdifact, typeID);
    name_ = description.empty() ? shortName_ : shortName_ + " - " + description;
}

TMessageActions TMessageEDIFACTDefault::Actions(TMessageActionMode mode) const {
    using enum TMessageAction;
    if (mode == TMessageActionMode::mamIncoming)
        return {maView, maPrint, maSkip};
    return {maView, maPrint, maSkip, maSend};
}

TMessageAutoProcessOptions TMessageEDIFACTDefault::AutoProcOptions(std::string_view) const {
    return ReadAutoProcOptions(iniSection_);
}

std::optional<UniqueInfo> TMessageEDIFACTDefault::GetUniqueInfo(Stream& stream) {
    const auto headers = TryReadHeaders(stream, true);
    return headers ? std::optional(headers->info) : std::nullopt;
}

std::optional<MessageText> TMessageEDIFACTDefault::ToStrings(Stream& stream, std::string_view, int) {
    auto lines = ReadText(stream, {});
    return lines ? std::optional(MessageText{std::move(*lines)}) : std::nullopt;
}

bool TMessageEDIFACTDefault::Print(Stream& stream, std::string_view, int) {
    const auto operation = SysWatch().BeginOperation("PrintEDIFACT");
    // The position is restored after printing, whether or not it succeeds.
    const PositionKeeper keeper(stream);
    auto job = PreparePrintJob(stream);
    if (!job) {
        if (!StructureReports::ReportedBroken()) // its arrival has said why
            SysWatch().Error(TrEdi("Readdata failed"));
        return false;
    }
    job->copies = ReadPrintCopies(iniSection_);
    return PrintStrings(*job);
}

bool TMessageEDIFACTDefault::PrintDlg(Stream& stream, std::string_view, int) {
    auto job = PreparePrintJob(stream);
    if (!job)
        SysWatch().RaiseError(TrEdi("Readdata failed"));
    job->withDialog = true;
    return PrintStrings(*job);
}

std::optional<PrintJob> TMessageEDIFACTDefault::PreparePrintJob(Stream& stream) {
    // Reading the headers leaves the stream where it was, so ReadText starts from the same place.
    // Unreadable headers do not stop the job; the page header is then built from an empty
    // UniqueInfo.
    const UniqueInfo info = GetUniqueInfo(stream).value_or(UniqueInfo());
    constexpr std::string_view kRule = "$$LINE_2$$";
    auto lines = ReadText(stream, kRule);
    if (!lines)
        return std::nullopt;
    for (std::string& line : *lines)
        if (line != kRule)
            line = EscapeMarkup(line);
    const std::string date = DateToStr(StrToDateTimeFmtLenient("YYMMDD", info.date));
    return PrintJob{.lines = std::move(*lines),
                    .header = Format(TrEdi("%s  Date:%s  Cuts.No.:%s  ID:%s"),
                                     MsgTypList().TypeToShortName(ToUtf8(info.type)), date, info.custNo, info.id1),
                    .footer = TrEdi("Page #")};
}

std::optional<std::vector<std::string>> TMessageEDIFACTDefault::ReadText(Stream& stream, std::string_view separator) {
    // Whether the data has a UNG goes into the reading parameters, so it has to be known before
    // the model is created.
    const bool useUNG = MsgTypList().IdentifyMessageType(stream).edifactUNG;
    const TDataMessage message = CreateDataMsg(StructurePath(msgFileName_), ReadingParams(useUNG));
    if (!message.DataModel().ReadData(stream))
        return std::nullopt;
    return GetMessageText(message.DataModel(), separator);
}

std::vector<std::string> TMessageEDIFACTDefault::GetMessageText(IDataModel& model, std::string_view) {
    return EdifactText(model, ReadNodesDontPrint(msgFileName_)).Build();
}

} // namespace qx5
