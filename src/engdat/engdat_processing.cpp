/*
 * Turns a partner document and the files in a work folder into a queued ENGDAT job.
 * `GenerateDefaultExtInfo` and `GenerateDefaultEFCs` can fill such a document; `CreateEngdat` then
 * checks it, takes a creation second and, if wanted, a Galia number, derives the package's names
 * and hands a filter graph to the engine. The checks come first because a Galia number cannot be
 * given back and the graph renames or deletes the originals. When the run ends in an error, the
 * finish handler puts the work folder back before the caller hears of it.
 */
#include "engdat/engdat_processing.h"
#include "engdat/engdat_types.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/own_station_info.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_names.h"
#include "engdat/register_engdat.h"
#include "filterengine/graph/graph_text.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/compression.h"
#include "platform/durable_file.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/stream.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

namespace qx5 {
namespace {

// The widths below add up to this in each version: 3 for "ENG", the stamp, the count and the
// sequence number, so 3 + 17 + 3 + 3 for versions 1 and 2 and 3 + 15 + 4 + 4 for version 3. A
// change to one width must keep the sum, or `IsEngdatPackageName` no longer knows the packages.
constexpr std::size_t kPackageNameLength = 26;

bool IsVersion3(TEngDatVersion version) {
    return version == TEngDatVersion::V3Type;
}

// The last 5 characters of a time-based stamp are the user file part, which leaves 10 for the time
// in version 3 and 12 in the others.
std::size_t StampWidth(TEngDatVersion version) {
    return IsVersion3(version) ? 15 : 17;
}

std::size_t NumberWidth(TEngDatVersion version) {
    return IsVersion3(version) ? 4 : 3;
}

int LargestNumber(TEngDatVersion version) {
    return IsVersion3(version) ? 9999 : 999;
}

// A text that is already longer comes back uncut, so callers that need an exact width must check
// the length themselves. "7" at width 3 becomes "007".
std::string ZeroPadded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

/// Zero-padded on the left to 5 characters; a longer part keeps its last 5.
std::string FittedUserPart(std::string_view part) {
    // "AB" becomes "000AB", and "ABCDEFG" becomes "CDEFG".
    constexpr std::size_t width = 5;
    if (part.size() > width)
        return std::string(part.substr(part.size() - width));
    return ZeroPadded(std::string(part), width);
}

// `DocumentVersion` casts whatever number the document holds to the enumeration, so values outside
// the three enumerators do reach this check.
void CheckVersion(TEngDatVersion version) {
    if (version != TEngDatVersion::V1Type && version != TEngDatVersion::V2Type && !IsVersion3(version))
        throw EConvertError(Tr("An ENGDAT package is built for version 1, 2 or 3 only."));
}

/// Two packages of the same second would get the same names: each build takes a second of its own.
DateTime TakeCreationSecond(DateTime now) {
    // Both statics are shared by all threads of the process, and the mutex makes reading and
    // raising `lastTaken` one step.
    static std::mutex mutex;
    static DateTime lastTaken;
    const std::lock_guard lock(mutex);
    // Cuts the milliseconds, so that seconds are compared as the names show them. Builds at
    // 10:00:05.700 and 10:00:05.900 both cut to 10:00:05, and the second one gets 10:00:06. After
    // the clock is set back, counting goes on from `lastTaken`, so the second taken can lie ahead
    // of the clock.
    DateTime second = now - Milliseconds(now.TimeOfDay().count() % 1000);
    if (!lastTaken.IsZero() && second - lastTaken < std::chrono::seconds(1))
        second = lastTaken + std::chrono::seconds(1);
    lastTaken = second;
    return second;
}

TEngDatVersion DocumentVersion(const XmlDocument& document) {
    const std::string text = GetAttribute("version", document.SelectNode("/partner/engdat"));
    const std::optional<int> number = TryStrToInt(text);
    // A document with no version, or with one that is not a number, counts as version 1; a number
    // other than 1 to 3 throws.
    if (!number)
        return TEngDatVersion::V1Type;
    const auto version = static_cast<TEngDatVersion>(*number);
    CheckVersion(version);
    return version;
}

/// One data file of the package: where it lies now and the name that the package gives it.
struct PackagedFile {
    Path original;
    Path packaged;
};

/// A description's original name must name a file of the work folder itself.
Path DataFileIn(const Path& workDir, const std::string& name) {
    // With separators, "." and ".." refused, the joined path cannot leave the work folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != name.npos ||
        std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        throw EConvertError(Format(Tr("\"%s\" is not the name of a file in the ENGDAT work folder."), name));
    const Path file = workDir / name;
    std::error_code error;
    // `symlink_status` does not follow links, so a symbolic link is refused even when it points to
    // a regular file. The error code needs no look of its own: a failed query does not report a
    // regular file and ends in the same exception.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
        throw EConvertError(Format(Tr("The file \"%s\" was not found."), file.native()));
    return file;
}

void DecompressInto(const Path& compressed, const Path& target) {
    TFileStreamEx input(compressed);
    InflateSource inflated(input, CompressionFormat::Gzip);
    DurableFile output(target);
    std::array<char, 64 * 1024> buffer{};
    while (const std::size_t read = inflated.ReadSome(buffer))
        output.Write(BytesView(buffer.data(), read));
    // Reached only after the whole stream was read; damaged gzip data throws before the commit.
    output.Commit();
}

/// After a failed run: the message goes, and every data file gets its own name and content back.
void RestoreWorkFolder(const Path& message, const std::vector<PackagedFile>& files, bool compressed) {
    // Each step has its own `try`, so that one file that cannot be restored does not keep the
    // others from being restored.
    const auto attempt = [](const auto& step) {
        try {
            step();
        } catch (const std::exception& error) {
            SysWatch().Error(error.what());
        }
    };
    attempt([&] { DeleteFile(message); });
    for (const PackagedFile& file : files)
        attempt([&] {
            // No file under the packaged name means that there is nothing to take back for this
            // entry.
            if (!FileExists(file.packaged))
                return;
            // The original is still there, so it wins. In a compressed run the packaged file is
            // then only a copy, perhaps an incomplete one, and is deleted; otherwise both files
            // are left alone.
            if (FileExists(file.original)) {
                if (compressed)
                    DeleteFile(file.packaged);
                return;
            }
            if (compressed) {
                // The packaged file now holds the only content, so it is deleted only after the
                // original has been written in full. A throw while unpacking skips the deletion.
                DecompressInto(file.packaged, file.original);
                DeleteFile(file.packaged);
            } else {
                MoveFile(file.packaged, file.original);
            }
        });
}

std::string_view ConversionFile(TEngDatVersion version) {
    switch (version) {
    case TEngDatVersion::V1Type: return "$MSGS$\\engint_zu_engv1.cnv";
    case TEngDatVersion::V2Type: return "$MSGS$\\engint_zu_engv2.cnv";
    default: return "$MSGS$\\engint_zu_engv3cc3.cnv";
    }
}

// The message is converted and written first, then split: one branch goes straight to the merger,
// the other starts the loop over the item's files. `ForEach.0` leads each file to the merger,
// while `ForEach.1` goes to the collector's second input. The collected package ends in the Odette
// job for the partner `key`.
std::string PackageGraph(TEngDatVersion version, const Path& message, bool compressed, std::string_view key) {
    GraphText graph;
    // The copies reach the disk in one pass before the job is made of them, and only then do the originals go.
    graph.Parameter("Sync", "BATCH");
    graph.Add("DInput", "TFilter_DirectInput")
        .Add("Convert", "TFilter_Convert", {{"ConvFile", ConversionFile(version)}})
        .Add("Writer", "TFilter_FileWriter", {{"FileName", message}})
        .Add("Splitter", "TFilter_Splitter", {{"OutPinCount", 2}})
        .Add("ForEach", "TFilter_ForEachFile");
    // The name of each compressed file comes from the "WriteAs" metadata that `CreateEngdat`
    // attaches to it; the other branch is served by "RenameTo".
    if (compressed)
        graph.Add("DelSplit", "TFilter_Splitter", {{"OutPinCount", 2}})
            .Add("Delete", "TFilter_PADeleteFile")
            .Add("GZip", "TFilter_GZip")
            .Add("ZipSplit", "TFilter_Splitter", {{"OutPinCount", 2}})
            .Add("IfZip", "TFilter_Conditional", {{"ConditionalPinCount", 1}})
            .Add("WriteZip", "TFilter_FileWriter", {{"FileName", "$META=WriteAs"}});
    else
        graph.Add("Rename", "TFilter_RenameFile");
    graph.Add("Merge", "TFilter_Merger", {{"InPinCount", 2}})
        .Add("FileCollect", "TFilter_FileCollector")
        .Add("Odette", "TFilter_OdetteJob", {{"PartnerKeyCode", key}});

    graph.Connect("DInput", "Convert")
        .Connect("Convert", "Writer")
        .Connect("Writer", "Splitter")
        .Connect("Splitter.0", "Merge.0")
        .Connect("Splitter.1", "ForEach");
    // The original travels two ways: through `GZip` to the writer, and to `IfZip`, which also
    // receives the compressed stream. `Delete` hangs on `IfZip` alone, so the original has no path
    // to deletion that goes round this condition.
    if (compressed)
        graph.Connect("ForEach.0", "DelSplit")
            .Connect("DelSplit.0", "GZip")
            .Connect("DelSplit.1", "IfZip.0")
            .Connect("GZip", "ZipSplit")
            .Connect("ZipSplit.0", "IfZip.1")
            .Connect("ZipSplit.1", "WriteZip")
            .Connect("WriteZip", "Merge.1")
            .Connect("IfZip", "Delete");
    else
        graph.Connect("ForEach.0", "Rename").Connect("Rename", "Merge.1");
    graph.Connect("Merge", "FileCollect.0").Connect("ForEach.1", "FileCollect.1").Connect("FileCollect", "Odette");
    return graph.Text();
}

/// The partner's own choice of an envelope identification, from its ENGDAT settings: none when it takes the
/// stations' Odette IDs. The mapping from a job to versions 1 and 2 reads the same fields.
std::optional<std::string> ChosenIdentification(const XmlDocument& XMLData, const std::string& kind) {
    // There are three outcomes to keep apart: no value means that the Odette ID is used, an empty
    // value means that an identification was chosen but is missing, and other text is the
    // identification itself. Folding empty into none would hide a gap that `FindEnvelopeGap`
    // reports.
    const auto field = [&](const std::string& name) {
        return XMLData.SelectNode("/partner/engenhanced/" + name).Text();
    };
    const std::string type = field("unh" + kind + "type");
    if (type == "user")
        return Trim(field("unh" + kind));
    if (kind == "receiver" && type == "sfid")
        return Trim(XMLData.SelectNode("/partner/extinfo/receiversfid").Text());
    return std::nullopt;
}

/// A package whose envelope names no sender or no receiver reaches nobody who could answer it.
void CheckEnvelope(const XmlDocument& XMLData, const std::string& key) {
    if (const std::optional<EnvelopeGap> gap = FindEnvelopeGap(XMLData))
        throw EConvertError(EnvelopeGapText(*gap, key));
}

} // namespace

// Looks at the sender before the receiver and returns the first gap only. In version 3 the
// partner's own choice is not consulted, so both Odette IDs must be present there. Throws when the
// document's version is a number other than 1 to 3.
std::optional<EnvelopeGap> FindEnvelopeGap(const XmlDocument& XMLData) {
    const bool mayChoose = DocumentVersion(XMLData) != TEngDatVersion::V3Type;
    const auto extinfo = [&](const std::string& name) {
        return Trim(XMLData.SelectNode("/partner/extinfo/" + name).Text());
    };
    const std::optional<std::string> sender = mayChoose ? ChosenIdentification(XMLData, "sender") : std::nullopt;
    if (sender && sender->empty())
        return EnvelopeGap::OwnSenderEmpty;
    if (!sender && extinfo("senderssid").empty())
        return EnvelopeGap::NoOwnOdetteID;
    const std::optional<std::string> receiver = mayChoose ? ChosenIdentification(XMLData, "receiver") : std::nullopt;
    // An empty choice has two possible sources, the partner's SFID or a text typed in the
    // settings, and the type field tells which one the message has to name.
    if (receiver && receiver->empty())
        return XMLData.SelectNode("/partner/engenhanced/unhreceivertype").Text() == "sfid"
                   ? EnvelopeGap::NoReceiverSFID
                   : EnvelopeGap::OwnReceiverEmpty;
    if (!receiver && extinfo("receiverssid").empty())
        return EnvelopeGap::NoReceiverSSID;
    return std::nullopt;
}

std::string EnvelopeGapText(EnvelopeGap gap, const std::string& partner, std::string_view language) {
    const auto tr = [&](const char* text) { return language.empty() ? Tr(text) : TrInto(language, text); };
    std::string why;
    switch (gap) {
    case EnvelopeGap::OwnSenderEmpty:
        why = Format(
            tr(TrNoop("the ENGDAT settings of partner \"%s\" name a sender identification of their own, and it is "
                      "empty.")),
            partner);
        break;
    case EnvelopeGap::NoOwnOdetteID:
        why = tr(TrNoop("the own station has no Odette ID. Enter it in the settings of OFTP/OFTP2."));
        break;
    case EnvelopeGap::NoReceiverSFID:
        why =
            Format(tr(TrNoop("partner \"%s\" has no SFID, which its ENGDAT settings name as the receiver.")), partner);
        break;
    case EnvelopeGap::OwnReceiverEmpty:
        why = Format(
            tr(TrNoop("the ENGDAT settings of partner \"%s\" name a receiver identification of their own, and it "
                      "is empty.")),
            partner);
        break;
    case EnvelopeGap::NoReceiverSSID: why = Format(tr(TrNoop("partner \"%s\" has no SSID.")), partner); break;
    }
    // The reason is translated first and then set into this sentence, both in the same language.
    return Format(tr(TrNoop("No ENGDAT job was created: %s")), why);
}

std::string EngdatStamp(const EngdatStampParts& parts) {
    CheckVersion(parts.version);
    const std::size_t width = StampWidth(parts.version);
    // The presence of a counter decides, not its value, so 0 is a valid Galia number. With prefix
    // "AB" and counter 42 in version 1, the stamp is "AB", thirteen zeros and "42", 17 characters
    // in all.
    if (parts.galiaCounter) {
        const std::string counter = std::to_string(*parts.galiaCounter);
        if (parts.galiaPrefix.size() + counter.size() > width)
            throw EConvertError(Format(Tr("The Galia prefix \"%s\" leaves no room for the counter %s in a name of "
                                          "%d characters."),
                                       parts.galiaPrefix, counter, static_cast<int>(width)));
        return parts.galiaPrefix + ZeroPadded(counter, width - parts.galiaPrefix.size());
    }
    // For 5 March 2024, 14:07:09 and the user part "X1", version 1 gives "240305140709" and
    // "000X1", again 17 characters.
    return DateTimeToStrFmt(IsVersion3(parts.version) ? "YDDDhhmmss" : "YYMMDDhhmmss", parts.created) +
           FittedUserPart(parts.userFilePart);
}

std::string EngdatPrefix(TEngDatVersion version, std::string_view stamp, std::size_t descriptions) {
    CheckVersion(version);
    // The count in the names includes the message itself, hence the + 1: versions 1 and 2 hold up
    // to 998 data files, version 3 up to 9998. Two files in version 1 end the prefix with "003".
    if (descriptions + 1 > static_cast<std::size_t>(LargestNumber(version)))
        throw EConvertError(Format(Tr("An ENGDAT package of version %s holds at most %d files."), VersionStr(version),
                                   LargestNumber(version) - 1));
    return "ENG" + std::string(stamp) + ZeroPadded(std::to_string(descriptions + 1), NumberWidth(version));
}

// Number 1 is the message and data files start at 2, so one package of version 1 ends in "001",
// "002" and so on after the shared prefix.
std::string EngdatFileName(TEngDatVersion version, std::string_view prefix, int sequenceNumber) {
    return std::string(prefix) + ZeroPadded(std::to_string(sequenceNumber), NumberWidth(version));
}

// Tests length and beginning only, so another file of 26 characters starting with "ENG" counts as
// a package too.
bool IsEngdatPackageName(std::string_view name) {
    return name.size() == kPackageNameLength && name.starts_with("ENG");
}

void GenerateDefaultEFCs(XmlDocument& XMLData, const std::vector<std::string>& files, int startSequenceNumber) {
    const XmlNode engdat = ForceXPath("/partner/engdat", XMLData);
    const std::string key = GetAttribute("key", XMLData.Root());
    const TEngdatManager* manager = EngDatManager();
    // Works without loaded settings as well: each file then gets an empty description instead of
    // the partner's default one.
    const XmlDocument efcTemplate = manager ? manager->GetEFCXML(key) : XmlDocument::Parse("<efc/>");
    int sequenceNumber = startSequenceNumber;
    for (const std::string& file : files) {
        const XmlNode efc = engdat.AppendCopy(efcTemplate.Root());
        // Each file gets its own copy of the template, numbered upwards: start 2 with two files
        // gives 2 and 3. The file name is set after copying and replaces one that the template may
        // hold.
        efc.SetAttribute("filesequencenumber", std::to_string(sequenceNumber++));
        ForceXPathAndSetValue("originalfilename", efc, file);
    }
}

std::string EnvelopeOwnOdetteID() {
    // An own station without an ID gives empty text rather than an error here; `FindEnvelopeGap`
    // later reports it as `NoOwnOdetteID`.
    return TOwnStationInfo::HasOwnOdetteID() ? ToUtf8(TOwnStationInfo::GetOwnOdetteID()) : std::string();
}

void GenerateDefaultExtInfo(XmlDocument& XMLData, const TOFTPPartnerRead& partner) {
    const XmlNode extinfo = ForceXPath("/partner/extinfo", XMLData);
    ForceXPathAndSetValue("senderssid", extinfo, EnvelopeOwnOdetteID());
    ForceXPathAndSetValue("receiverssid", extinfo, ToUtf8(partner.GetSSID()));
    ForceXPathAndSetValue("receiversfid", extinfo, ToUtf8(partner.GetSFID()));
}

// Takes the document by value, so the fields added below do not reach the caller's copy. Bad input
// is reported by exceptions, and nothing is queued before the last statement.
bool CreateEngdat(XmlDocument XMLData, const Path& workDir, EngdatJobOptions options) {
    SysWatch().Status("Engdatprocessing.CreateEngdat:start");
    const TEngDatVersion version = DocumentVersion(XMLData);
    const std::string key = GetAttribute("key", XMLData.Root());
    const auto enhanced = [&](std::string_view name) {
        return XMLData.SelectNode("/partner/engenhanced/" + std::string(name)).Text();
    };
    const bool galia = enhanced("usegalia") == "true";
    const bool compressed = enhanced("usegzip") == "true";
    const std::string galiaPrefix = enhanced("galiaprefix");
    const std::string userFilePart = enhanced("userfilepart");
    // Both texts are checked even when the chosen kind of stamp does not use them.
    CheckNamePart(galiaPrefix);
    CheckNamePart(userFilePart);
    // Catches early a prefix that leaves no room for even one digit; `EngdatStamp` checks again
    // with the real counter, when the number is already taken.
    if (galia && galiaPrefix.size() >= StampWidth(version))
        throw EConvertError(Format(Tr("The Galia prefix \"%s\" leaves no room for the counter."), galiaPrefix));

    // Every file is checked before a name is taken or anything is queued.
    struct Description {
        int sequenceNumber;
        Path original;
    };
    std::vector<Description> descriptions;
    std::set<int> numbers;
    for (const XmlNode efc : XMLData.SelectNodes("/partner/engdat/efc")) {
        const int number = StrToInt(GetAttribute("filesequencenumber", efc));
        // Number 1 belongs to the message, and the set refuses a number used twice, since two
        // files would otherwise get the same packaged name.
        if (number < 2 || number > LargestNumber(version) || !numbers.insert(number).second)
            throw EConvertError(Format(Tr("The file sequence number %d is not free in an ENGDAT package."), number));
        descriptions.push_back({number, DataFileIn(workDir, efc.SelectNode("originalfilename").Text())});
        // The receiver unpacks by what the description says, whoever wrote the rest of it; a description that says
        // gzip already keeps its own spelling.
        if (const XmlNode given = efc.SelectNode("compression"); compressed && !(given && IsGzipMethod(given.Text())))
            ForceXPathAndSetValue("compression", efc, "gzip");
    }
    if (descriptions.empty())
        throw EConvertError(Tr("An ENGDAT package needs at least one file."));
    // Runs while no number has been taken, so an incomplete envelope costs no Galia number.
    CheckEnvelope(XMLData, key);
    // Checks the count before a Galia number is spent on a package that cannot be named.
    EngdatPrefix(version, std::string(StampWidth(version), '0'), descriptions.size());

    EngdatStampParts parts{.version = version,
                           .created = TakeCreationSecond(Now()),
                           .galiaPrefix = galiaPrefix,
                           .userFilePart = userFilePart};
    if (galia) {
        TEngdatManager* manager = EngDatManager();
        if (!manager)
            throw Exception(Tr("The ENGDAT settings are not loaded, so no Galia number can be taken."));
        parts.galiaCounter = manager->ReserveGaliaCounter(key);
    }
    const std::string stamp = EngdatStamp(parts);
    const XmlNode extinfo = ForceXPath("/partner/extinfo", XMLData);
    // Date and time come from the same taken second as the stamp, not from a new look at the
    // clock, so document and file names agree. They are set in the Galia case too, where the stamp
    // holds no time.
    ForceXPathAndSetValue("jobcreationdate", extinfo, DateTimeToStrFmt("YYMMDD", parts.created));
    ForceXPathAndSetValue("jobcreationtime", extinfo, DateTimeToStrFmt("hhmm", parts.created));
    ForceXPathAndSetValue("documentid", extinfo, stamp);
    const std::string prefix = EngdatPrefix(version, stamp, descriptions.size());

    const Path message = workDir / EngdatFileName(version, prefix, 1);
    std::vector<PackagedFile> files;
    for (const Description& description : descriptions)
        files.push_back({description.original, workDir / EngdatFileName(version, prefix, description.sequenceNumber)});
    std::vector<Path> names{message};
    for (const PackagedFile& file : files)
        names.push_back(file.packaged);
    // This must come before the run is queued: after a failure `RestoreWorkFolder` deletes the
    // message by its name and may delete packaged files, which must not hit files that were there
    // before.
    for (const Path& name : names)
        if (FileExists(name))
            throw EConvertError(Format(Tr("The file \"%s\" is in the way of the ENGDAT package."), name.native()));

    SysWatch().Status("Engdatprocessing.CreateEngdat:create filtergraph");
    std::string graph = PackageGraph(version, message, compressed, key);

    const PinItemPtr item = CreatePinItem();
    auto document = std::make_unique<MemoryStream>();
    // The document is written out only here, after the compression methods, the creation time and
    // the document ID have been entered; later changes to `XMLData` would not reach the job.
    XMLData.Save(*document);
    item->SetStream(std::move(document));
    item->metaData.SetValue("PartnerKey", key);
    item->metaData.SetValue("RemoteJob", options.remoteID);
    if (!options.nextTry.IsZero())
        item->metaData.SetValue("NextTry", DateTimeToStr(options.nextTry));
    for (const PackagedFile& file : files) {
        TMetaDataList fileData;
        // "WriteAs" carries the full path for the file writer, "RenameTo" the bare name for the
        // rename filter.
        if (compressed)
            fileData.SetValue("WriteAs", file.packaged.native());
        else
            fileData.SetValue("RenameTo", file.packaged.filename().native());
        item->AddFile(file.original, 0, std::move(fileData));
    }

    SysWatch().Status("Engdatprocessing.CreateEngdat:runfilter once");
    // The handler owns its data, because it runs with the result of the job and cannot rely on
    // locals of this call. `files` is moved, so it must not be used below this point.
    auto finished = [message, files = std::move(files), compressed,
                     onFinished = std::move(options.onFinished)](const TRunOnceData& result) {
        // Restoring comes before `onFinished`, so that the caller's handler finds the work folder
        // already put back as far as that was possible.
        if (result.result == TFilterGraphResult::fgrError)
            RestoreWorkFolder(message, files, compressed);
        if (onFinished)
            onFinished(result);
    };
    return FilterEngine().RunFilterGraphOnce("EngDatJob", std::move(graph), item, std::move(finished),
                                             std::move(options.logHook));
}

} // namespace qx5
