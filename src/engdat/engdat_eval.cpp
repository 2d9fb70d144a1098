/*
 * Reads an ENGDAT message, answers questions about the files it describes and extracts them from
 * the message's folder. The version selects a table of data model paths, through which versions 1,
 * 2 and 3 share most of the code. The model has a current position: reading methods first move it
 * to a description or group and then read fields there, so one call can shift the place that
 * another has set. Extracted files gather in the batch extracted_, which SyncExtracted commits, at
 * the latest when the evaluation is destroyed.
 */
#include "engdat/engdat_eval.h"
#include "engdat/engdat_captions.h"
#include "engdat/engdat_types.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/message_converter.h"
#include "edi/edifact/edifact_text.h"
#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "platform/archive/tar_reader.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>
#include <filesystem>

namespace qx5 {

/// Where a version keeps what the evaluation reads, as paths of its definition's data model.
struct EngdatMessagePaths {
    // File name of the message definition; the constructor builds the model from it, and
    // GetENGDATText looks up with it which nodes are not printed.
    std::string_view definition;
    std::string_view conversion; ///< into the internal form
    std::string_view outerGroup; ///< versions 1 and 2: whose repetitions hold the descriptions
    std::string_view efc;
    std::vector<std::string_view> originalName; ///< its parts, joined
    std::string_view contentSpec;               ///< version 3: the group of the original name
    std::string_view compression;
    std::string_view purpose;
    // From here on paths come with the group that holds them: GetFirstNodeData moves to the
    // group's first data before it reads the field.
    std::string_view routingGroup, routing;
    std::string_view reverseGroup, reverse;
    std::string_view receiverGroup, deptReceiver, mailReceiver;
    std::string_view senderGroup, deptSender, mailSender;
    std::size_t numberDigits;      ///< of a file's sequence number at the end of its name
    std::size_t fileRoutingOffset; ///< where the user file part stands in the name
};

namespace {

// Versions 1 and 2 share their structure and differ in the definition and conversion files. The
// original name is spread over three repetitions of element 1896, listed here in the order in
// which they are joined.
EngdatMessagePaths EdifactPaths(std::string_view definition, std::string_view conversion) {
    return {.definition = definition,
            .conversion = conversion,
            .outerGroup = "UNB|UNH|Segment group 1",
            .efc = "UNB|UNH|Segment group 1|EFC",
            .originalName = {"UNB|UNH|Segment group 1|EFC|A005|1896", "UNB|UNH|Segment group 1|EFC|A005|1896#2",
                             "UNB|UNH|Segment group 1|EFC|A005|1896#3"},
            .contentSpec = {},
            .compression = "UNB|UNH|Segment group 1|EFC|4891",
            .purpose = "UNB|UNH|Segment group 1|EFC|A009|9908",
            .routingGroup = "UNB",
            .routing = "UNB|S003|0014",
            .reverseGroup = "UNB",
            .reverse = "UNB|S002|0008",
            .receiverGroup = "UNB|UNH|RDE",
            .deptReceiver = "UNB|UNH|RDE|A015|3412",
            .mailReceiver = "UNB|UNH|RDE|A015|3896",
            .senderGroup = "UNB|UNH|SDE",
            .deptSender = "UNB|UNH|SDE|A015|3412",
            .mailSender = "UNB|UNH|SDE|A015|3896",
            .numberDigits = 3,
            .fileRoutingOffset = 15};
}

const EngdatMessagePaths kV1 = EdifactPaths("VDA4951_D100.msg", "4951V1zuEngInternIn.cnv");
const EngdatMessagePaths kV2 = EdifactPaths("VDA4951_D201.msg", "4951V2zuEngInternIn.cnv");
// The empty outerGroup is what marks a message whose descriptions repeat by themselves; InnerLevel
// and the walks over the descriptions go by it, not by the version. In the same way a filled
// contentSpec selects how GetOrigFileNames reads the name.
const EngdatMessagePaths kV3{.definition = "ENGDAT_V3_CC3.msg",
                             .conversion = "4951V3zuEngIntern.cnv",
                             .outerGroup = {},
                             .efc = "EngDatMessage|EFC",
                             .originalName = {"EngDatMessage|EFC|EFCFileContentSpecification|FileOriginalName"},
                             .contentSpec = "EngDatMessage|EFC|EFCFileContentSpecification",
                             .compression = "EngDatMessage|EFC|ExchangedFileCompressionMethod",
                             .purpose = "EngDatMessage|EFC|ExchangedFilePurpose",
                             .routingGroup = "EngDatMessage|RDE|EngineeringContact",
                             .routing = "EngDatMessage|RDE|EngineeringContact|RoutingCode",
                             .reverseGroup = "EngDatMessage|SDE|EngineeringContact",
                             .reverse = "EngDatMessage|SDE|EngineeringContact|RoutingCode",
                             .receiverGroup = "EngDatMessage|RDE|EngineeringContact",
                             .deptReceiver = "EngDatMessage|RDE|EngineeringContact|Department",
                             .mailReceiver = "EngDatMessage|RDE|EngineeringContact|EmailAddress",
                             .senderGroup = "EngDatMessage|SDE|EngineeringContact",
                             .deptSender = "EngDatMessage|SDE|EngineeringContact|Department",
                             .mailSender = "EngDatMessage|SDE|EngineeringContact|EmailAddress",
                             .numberDigits = 4,
                             .fileRoutingOffset = 13};

// Null for an unknown version; callers test for it before they use a path. The tables live as long
// as the program, so the pointer can be kept.
const EngdatMessagePaths* PathsOf(TEngDatMsgVersion version) {
    switch (version) {
    case TEngDatMsgVersion::engdatV1: return &kV1;
    case TEngDatMsgVersion::engdatV2: return &kV2;
    case TEngDatMsgVersion::engdatV3: return &kV3;
    case TEngDatMsgVersion::unknown: break;
    }
    return nullptr;
}

/// Versions 1 and 2 are EDIFACT read with the syntax version 3 frame.
ModelParams ParamsOf(TEngDatMsgVersion version) {
    // Built from a view: g++ 12 misjudges a copy of this literal of 16 characters, inlined here, as an overread.
    constexpr std::string_view kSyntaxVersion3 = "SyntaxVersion=S3";
    ModelParams params;
    if (version != TEngDatMsgVersion::engdatV3)
        params.lines.emplace_back(kSyntaxVersion3);
    return params;
}

AnsiView AsPath(std::string_view path) {
    return AsAnsi(path);
}

/// A version 3 message as indented text: a heading for each element that has a name, a line for each field, the
/// colons of a node's lines in one column. Elements are named by their captions in the operator's language.
class XmlMessageText {
public:
    // Keeps a reference, so the model must outlive this object. Building the text moves the
    // model's position.
    explicit XmlMessageText(IDataModel& model) : model_(model) {}

    // Meant for one call per object, since lines_ is not cleared. The lines become UTF-8 at the
    // very end, because the alignment counts bytes of the 8-bit text as columns.
    std::vector<std::string> Build() {
        for (Node* child : model_.EnumChildNodes(model_.GetRootNode()))
            AddNode(child);
        std::vector<std::string> text;
        text.reserve(lines_.size());
        for (const AnsiString& line : lines_)
            text.push_back(ToUtf8(line));
        return text;
    }

private:
    // Upper limit for the blanks put before one colon. With the widest colon at column 50, a line
    // whose colon stands at 10 gets 36 blanks and stops at 46, short of the others.
    static constexpr std::size_t kMostPadding = 36;
    static constexpr AnsiView kColon = " : ";

    // The caption table works in UTF-8 while the model and the collected lines are 8-bit, hence
    // the conversion both ways.
    AnsiString Caption(Node* node) { return ToAnsi(Version3Caption(ToUtf8(model_.GetNodeLongName(node)))); }

    // Writes a node with its fields and then its children, once for each of its data sets. The
    // loops set the model's position, and the fields and the recursive calls read relative to it.
    // The indent grows by two per level and is taken back at the end, so siblings start at the
    // same column.
    void AddNode(Node* node) {
        indent_ += 2;
        for (bool outer = model_.GetNodeDataFirst(node, Level::subTree); outer;
             outer = model_.GetNodeDataNext(node, Level::subTree))
            for (bool inner = model_.GetNodeDataFirst(node, Level::own); inner;
                 inner = model_.GetNodeDataNext(node, Level::own)) {
                // A node without a name gets no blank line and no heading, but its fields and
                // children still appear, indented one level deeper.
                if (!model_.GetNodeLongName(node).empty()) {
                    lines_.emplace_back();
                    lines_.push_back(AnsiString(indent_, ' ') + Caption(node));
                }
                // Taken after the heading and aligned before the children are added, so the colon
                // column is worked out from this node's own fields alone.
                const std::size_t first = lines_.size();
                AddFields(node);
                AlignColons(first);
                for (Node* child : model_.EnumChildNodes(node))
                    AddNode(child);
            }
        indent_ -= 2;
    }

    // A group among the fields is opened in place: its fields get the same indent and join the
    // same colon column as those around it. Empty fields leave no line.
    void AddFields(Node* node) {
        for (Node* field : model_.EnumFields(node)) {
            if (!model_.GetNodeIsField(field)) {
                AddFields(field);
                continue;
            }
            if (model_.GetFieldDataIsEmpty(field))
                continue;
            // A field with a code list shows the text of its code, or the value itself where there
            // is no text.
            const AnsiString value =
                model_.GetFieldCodeObj(field) ? CodeTextOrValue(model_, field) : model_.GetFieldDataAsStr(field);
            lines_.push_back(AnsiString(indent_, ' ') + Caption(field) + AnsiString(kColon) + value);
        }
    }

    /// In the 8-bit code page, so that a caption's umlaut counts as the one column it takes.
    void AlignColons(std::size_t first) {
        // First finds the rightmost colon, then pads the others up to it: with colons at 6 and 11,
        // the first line gets 5 blanks and the second none.
        std::size_t column = 0;
        for (std::size_t i = first; i < lines_.size(); ++i)
            column = std::max(column, ColonAt(lines_[i]));
        for (std::size_t i = first; i < lines_.size(); ++i) {
            const std::size_t at = ColonAt(lines_[i]);
            lines_[i].insert(at, std::min(column - at, kMostPadding), ' ');
        }
    }

    static std::size_t ColonAt(const AnsiString& line) {
        // The first match is the one after the caption; a value that contains the same characters
        // stands further right and does not disturb it.
        const std::size_t at = line.find(kColon);
        return at == line.npos ? 0 : at;
    }

    IDataModel& model_;
    std::vector<AnsiString> lines_;
    std::size_t indent_ = 0;
};

} // namespace

// Converts a message into the internal form, using the partner's key for the conversion. For a
// file of unknown version the result carries just that version and no converted message, so a
// caller has to look at the version first.
TEngDatMsg LoadENGDATMessage(const Path& fileName, std::string_view partnerKey) {
    const auto operation = SysWatch().BeginOperation("ENGDAT");
    TFileStreamEx file(fileName);
    TEngDatMsg result{.version = GetVersion(file)};
    const EngdatMessagePaths* paths = PathsOf(result.version);
    if (!paths)
        return result;
    TMessageConverter conversion(StructurePath(paths->conversion), {.partnerID = std::string(partnerKey)});
    result.DataMsg = conversion.Execute_ENGDAT(file);
    return result;
}

// A forced version skips the detection, and the file is then read with that version's definition
// whatever it contains. The file name and folder are kept apart because the data files are found
// by varying the name within the same folder.
TEngdatEval::TEngdatEval(const Path& fileName, TEngDatMsgVersion forceVersion)
    : fileName_(fileName.filename().native()), folder_(fileName.parent_path()) {
    TFileStreamEx file(fileName);
    const auto operation = SysWatch().BeginOperation("ENGDAT");
    version_ = forceVersion == TEngDatMsgVersion::unknown ? GetVersion(file) : forceVersion;
    paths_ = PathsOf(version_);
    // RaiseError has to leave the constructor here, since the next lines dereference paths_.
    if (!paths_)
        SysWatch().RaiseError(Format(Tr("File \"%s\" is not an ENGDAT message"), fileName.native()));
    message_.emplace(CreateDataMsg(StructurePath(paths_->definition), ParamsOf(version_)));
    if (!Model().ReadData(file)) {
        message_.reset();
        SysWatch().RaiseError(Format(Tr("Error reading data from file \"%s\"."), fileName.native()));
    }
}

// An exception that leaves a destructor ends the program, so a failed commit is logged here. A
// caller that must know about the failure calls SyncExtracted itself beforehand.
TEngdatEval::~TEngdatEval() {
    try {
        SyncExtracted();
    } catch (const std::exception& error) {
        SysWatch().Error(error.what());
    }
}

// Brings the files of the batch to their targets. ExtractFile calls it early when something needs
// such a file to be on the disk under its final name.
void TEngdatEval::SyncExtracted() {
    extracted_.Commit();
}

// Finds the data file that holds the message's ENGPART sheet. The path returned belongs to an
// existing file, because GetEngDatFileNames gives an empty name for a missing one.
std::optional<Path> TEngdatEval::IsEngpartFile(const Path& fileName) {
    try {
        TEngdatEval eval(fileName);
        const int sheet = eval.GetEngpartFile();
        if (sheet < 0)
            return std::nullopt;
        const std::string name = eval.GetEngDatFileNames(sheet);
        if (name.empty())
            return std::nullopt;
        return eval.Folder() / name;
    } catch (const std::exception&) {
        // Whatever cannot be read as a message carries no sheet; sorting it says why it stays.
        return std::nullopt;
    }
}

// Calls visit with 0, 1, 2 and so on while the model stands on the matching description, so the
// visitor can read fields directly. Returning false stops the walk and leaves the model there. A
// visitor must not move the description or its group, as the loops go on from their current
// position.
void TEngdatEval::ForEachDescription(const std::function<bool(int index)>& visit) {
    IDataModel& model = Model();
    Node* efc = model.GetNode(AsPath(paths_->efc));
    if (!efc)
        return;
    int index = 0;
    // Versions 1 and 2 hold one description in each repetition of the group around it; version 3 repeats the
    // description itself.
    Node* outer = paths_->outerGroup.empty() ? efc : model.GetNode(AsPath(paths_->outerGroup));
    // The index runs on across the groups: three repetitions with one description each give 0, 1
    // and 2.
    const Level innerLevel = InnerLevel();
    for (bool more = model.GetNodeDataFirst(outer, Level::subTree); more;
         more = model.GetNodeDataNext(outer, Level::subTree))
        for (bool inner = model.GetNodeDataFirst(efc, innerLevel); inner;
             inner = model.GetNodeDataNext(efc, innerLevel))
            if (!visit(index++))
                return;
}

// Puts the model on a description so that FieldText reads from it; false for an index out of
// range. The positions are recorded once, which holds as long as the model's data does not change
// after loading.
bool TEngdatEval::MoveToDescription(int index) {
    if (!positions_) {
        // Where each description stands, found once: a package may describe thousands of files.
        positions_.emplace();
        IDataModel& model = Model();
        Node* efc = model.GetNode(AsPath(paths_->efc));
        Node* outer = paths_->outerGroup.empty() ? efc : model.GetNode(AsPath(paths_->outerGroup));
        ForEachDescription([&](int) {
            positions_->push_back(
                {model.GetNodeDataIndex(outer, Level::subTree), model.GetNodeDataIndex(efc, InnerLevel())});
            return true;
        });
    }
    if (index < 0 || static_cast<std::size_t>(index) >= positions_->size())
        return false;
    IDataModel& model = Model();
    Node* efc = model.GetNode(AsPath(paths_->efc));
    Node* outer = paths_->outerGroup.empty() ? efc : model.GetNode(AsPath(paths_->outerGroup));
    const auto [outerIndex, innerIndex] = (*positions_)[static_cast<std::size_t>(index)];
    // The group goes first, because the description's index counts within the selected repetition
    // of the group. The levels must be the ones with which the positions were recorded.
    model.SetNodeDataIndex(outer, outerIndex, Level::subTree);
    model.SetNodeDataIndex(efc, innerIndex, InnerLevel());
    return true;
}

// Where the description is its own outer node, the outer loop already steps at the subTree level,
// so the inner one has to use own.
Level TEngdatEval::InnerLevel() const {
    return paths_->outerGroup.empty() ? Level::own : Level::subTree;
}

// Reads at the model's current position, so the caller moves there first. A path that the
// definition lacks and an empty field both give an empty text.
std::string TEngdatEval::FieldText(std::string_view path, bool trim) {
    Node* field = Model().GetNode(AsPath(path));
    if (!field || Model().GetFieldDataIsEmpty(field))
        return {};
    return ToUtf8(Model().GetFieldDataAsStr(field, {.trim = trim}));
}

// A negative count_ means not counted yet. The first call walks through the descriptions and so
// moves the model; later calls leave it where it is.
int TEngdatEval::GetCount() {
    if (count_ < 0) {
        count_ = 0;
        ForEachDescription([this](int) {
            ++count_;
            return true;
        });
    }
    return count_;
}

// The name as the sender wrote it, possibly with folders; ExtractFile reduces it before use. Empty
// when the index is out of range or the name is absent.
std::string TEngdatEval::GetOrigFileNames(int index) {
    if (!MoveToDescription(index))
        return {};
    if (!paths_->contentSpec.empty()) {
        Node* spec = Model().GetNode(AsPath(paths_->contentSpec));
        if (!spec || !Model().GetNodeDataFirst(spec, Level::subTree))
            return {};
        return FieldText(paths_->originalName.front(), false);
    }
    // The parts are joined untrimmed, since a blank at the end of one may belong inside the name:
    // "my " and "part" give "my part". Only the joined name is trimmed.
    std::string name;
    for (std::string_view part : paths_->originalName)
        name += FieldText(part, false);
    return std::string(Trim(name));
}

// Derives the data file's name from the message's by replacing the number at its end; empty when
// no such file exists.
std::string TEngdatEval::GetEngDatFileNames(int index) {
    // A name shorter than the number would make the length below wrap around.
    if (index < 0 || fileName_.size() < paths_->numberDigits)
        return {};
    // The first description belongs to number 2: with three digits, index 0 gives "002" and index
    // 9 gives "011". Index 998 would need "1000", which does not fit, so the result is empty.
    const std::string number = std::to_string(index + 2);
    if (number.size() > paths_->numberDigits)
        return {};
    const std::string name = fileName_.substr(0, fileName_.size() - paths_->numberDigits) +
                             std::string(paths_->numberDigits - number.size(), '0') + number;
    return FileExists(folder_ / name) ? name : std::string();
}

// Looks at the first description alone and leaves the model there; false for a message without
// descriptions.
bool TEngdatEval::GetGZip() {
    if (!MoveToDescription(0))
        return false;
    return IsGzipMethod(FieldText(paths_->compression));
}

// Index of the first description whose purpose is ENGPART in either case, or -1. It can be passed
// to GetEngDatFileNames as it is.
int TEngdatEval::GetEngpartFile() {
    // The number counts the repetitions of the group that holds the descriptions.
    int found = -1;
    ForEachDescription([&](int index) {
        if (UpperCase(FieldText(paths_->purpose)) == "ENGPART")
            found = index;
        // Ends the walk at the first match.
        return found < 0;
    });
    return found;
}

// Moves to the first data of the group and reads the field there; later repetitions are not looked
// at. The group has to contain the field, or the move does not select what is read.
std::string TEngdatEval::GetFirstNodeData(std::string_view node, std::string_view field) {
    Node* group = Model().GetNode(AsPath(node));
    if (!group || !Model().GetNodeDataFirst(group, Level::subTree))
        return {};
    return FieldText(field);
}

// Versions 1 and 2 take this from the UNB segment, version 3 from the engineering contact under
// RDE.
std::string TEngdatEval::RoutingCode() {
    return GetFirstNodeData(paths_->routingGroup, paths_->routing);
}
// The opposite direction to RoutingCode: S002 instead of S003 in UNB, or the contact under SDE.
std::string TEngdatEval::ReverseRouting() {
    return GetFirstNodeData(paths_->reverseGroup, paths_->reverse);
}
std::string TEngdatEval::DeptReceiver() {
    return GetFirstNodeData(paths_->receiverGroup, paths_->deptReceiver);
}
std::string TEngdatEval::DeptSender() {
    return GetFirstNodeData(paths_->senderGroup, paths_->deptSender);
}
std::string TEngdatEval::EMailSender() {
    return GetFirstNodeData(paths_->senderGroup, paths_->mailSender);
}
std::string TEngdatEval::EMailReceiver() {
    return GetFirstNodeData(paths_->receiverGroup, paths_->mailReceiver);
}

// Comes from the file's name, not from the message, and so can differ from RoutingCode. With
// offset 15, a name of 18 characters yields its last three; the length test is needed because
// substr throws for a start beyond the end.
std::string TEngdatEval::FileRoutingCode() const {
    return paths_->fileRoutingOffset < fileName_.size() ? fileName_.substr(paths_->fileRoutingOffset, 5)
                                                        : std::string();
}

// Version 3 is XML and gets the indented layout; the EDIFACT versions go through the general
// EDIFACT printer, with names translated.
std::vector<std::string> TEngdatEval::GetENGDATText() {
    const auto operation = SysWatch().BeginOperation("ENGDAT");
    if (version_ == TEngDatMsgVersion::engdatV3)
        return XmlMessageText(Model()).Build();
    return EdifactText(Model(), ReadNodesDontPrint(paths_->definition), EdifactText::Names::translated).Build();
}

// Tells whether a data file has to be unpacked from gzip. alwaysGZip_ overrides the message;
// otherwise the description's own method, the answer for the first description and the file itself
// go into the decision.
bool TEngdatEval::Decompressed(int index, const Path& source) {
    if (alwaysGZip_)
        return true;
    // Must come before the move to index, because GetGZip moves the model to description 0. The
    // answer is kept, so this happens once.
    if (!firstIsGzip_)
        firstIsGzip_ = GetGZip();
    const bool firstIsGzip = *firstIsGzip_;
    if (!MoveToDescription(index))
        return false;
    return DescribedAsGzip(FieldText(paths_->compression), firstIsGzip, source);
}

// Goes by the content; the name plays no part.
bool TEngdatEval::IsTarFile(const Path& file) {
    TFileStreamEx data(file);
    return IsTarArchive(data);
}

// Extracts the data file of one description into targetDir, under its original name or the one
// onExtract_ chooses. False when the data file or a name is missing, when onExtract_ declines, or
// when extraction fails. With silent, a missing original name ends it before onExtract_ is asked.
bool TEngdatEval::ExtractFile(int index, const Path& targetDir, bool silent) {
    const auto operation = SysWatch().BeginOperation("EngExtract");
    const std::string dataName = GetEngDatFileNames(index);
    if (dataName.empty())
        return false;
    const Path source = folder_ / dataName;
    // The name comes from the partner: only its last element, so that nothing lands outside the target folder.
    const std::string original = ReducedOriginalName(GetOrigFileNames(index));
    if (original.empty() && silent) {
        SysWatch().Error(Format(Tr("File name missing in EFC for file \"%s\""), source.native()));
        return false;
    }
    // Without an original name the folder itself stands in as the target, which the check further
    // down recognises if nobody has chosen a name.
    Path target = original.empty() ? targetDir : targetDir / original;
    // A name that an earlier file of the package waits for is as taken as one on the disk.
    if (extracted_.Waiting(target))
        SyncExtracted();
    if (onExtract_) {
        std::optional<Path> chosen;
        // Asks again when the chosen name is one that the batch still holds. The batch is
        // committed before the second question, so that onExtract_ then meets that file on the
        // disk.
        do {
            if (chosen)
                SyncExtracted();
            chosen = onExtract_(source, target);
            if (!chosen)
                return false;
        } while (extracted_.Waiting(*chosen));
        target = *chosen;
    }
    // The target is still the bare folder: there was no handler, or it returned the proposal
    // unchanged.
    if (original.empty() && target == targetDir) {
        SysWatch().Error(Format(Tr("No file name specified for file \"%s\""), source.native()));
        return false;
    }
    // The file goes into the batch, so after success it may not yet exist under target.
    if (!ExtractDataFile(source, target, Decompressed(index, source), &extracted_))
        return false;
    // While the file waits in the batch, its data is read from the path that Waiting returns. That
    // pointer refers to the batch and must not be used after the commit below.
    if (const Path* written = extracted_.Waiting(target); onTarFile_ && IsTarFile(written ? *written : target)) {
        // The archive is unpacked beside its own name.
        SyncExtracted();
        UnpackTar(target, onTarFile_());
    }
    return true;
}

// The handlers capture target by reference and this object by pointer, which is enough because
// they are used during this call.
void TEngdatEval::UnpackTar(const Path& target, const TarChoice& choice) {
    if (!choice.unTar)
        return;
    TarUnpackEvents events;
    events.onError = [silent = choice.silent](const std::string& message) {
        // A folder that cannot be made: the log has it; a person decides whether to go on.
        return silent || MyWin().Confirm(message, {}, Tr("Error extracting tar archive"));
    };
    // A silent run sets no handler for names already taken. Otherwise the same onExtract_ decides,
    // with the archive as the source.
    if (!choice.silent && onExtract_)
        events.onTaken = [this, &target](const Path& taken) { return onExtract_(target, taken); };
    UnpackIfTarArchive(target, events);
}

} // namespace qx5
