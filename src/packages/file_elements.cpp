/*
 * Implements the package elements that put a file in place, require another package or add a line
 * to a text file. Executing a file element asks Target for the destination, compares the file
 * there with the Hash field, and writes the Data stream when the file is missing or may be
 * replaced. The EDI elements reuse that path with a destination of their own, built from a name
 * below a fixed folder. A dependency element executes or validates another stored package, which
 * can hold dependencies in turn, so lists of GUIDs kept per thread end a cycle. Hash has to be set
 * from Data before a package is saved, because execution and validation both compare against it.
 */
#include "packages/file_elements.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "packages/install_batch.h"
#include "packages/package_manager.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

// These are the keys for GetFieldByName, so the constructor that adds the fields and the methods
// that read them have to use the same constants.
const char* const kDestfile = "Destfile";
const char* const kData = "Data";
const char* const kHash = "Hash";

// Gives lower-case hex, the form in which hashes are compared here. The comparisons are exact
// string matches, so the same digest in upper case would count as different.
std::string HashOf(Source& source) {
    return ToLowerHex(HashStream(HashAlgorithm::Sha1, source));
}

// Splits at both kinds of slash and keeps empty segments, which IsRelativeBelow relies on to
// refuse them: "a\b/c" gives "a", "b", "c", while "a//b" gives "a", "", "b". The list starts with
// one empty segment, so back() is valid from the first character on.
std::vector<std::string> Segments(std::string_view name) {
    std::vector<std::string> segments(1);
    for (const char c : name) {
        if (c == '/' || c == '\\')
            segments.emplace_back();
        else
            segments.back() += c;
    }
    return segments;
}

/// A name that stays in its folder: no absolute path, no "..", no empty segment.
bool IsRelativeBelow(std::string_view name) {
    // The empty test has to come first, since front() needs at least one character. A colon is
    // refused at any position, which rules out names with a drive such as "C:x".
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos)
        return false;
    // The whole name is refused for one bad segment, so "a/../b" fails even though it would end up
    // below the folder. "a/" fails too, because the trailing slash leaves an empty last segment.
    for (const std::string& segment : Segments(name)) {
        if (segment.empty() || segment == "." || segment == "..")
            return false;
    }
    return true;
}

} // namespace

// ---- TPEFile ----

TPEFile::TPEFile(std::string name, const Texts& texts) : TPackageElement(std::move(name)), texts_(texts) {
    AddField(TElementFieldValueType::efvString, kDestfile, TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvStream, kData, TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvString, kHash, TElementFieldType::eftPackage);
}

// The texts are stored untranslated and go through TrCommon when they are used. Each takes exactly
// one "%s", which DoExecute fills with the subject.
TPEFile::TPEFile()
    : TPEFile("File",
              {
                  .exists = "File \"%s\" already exists.",
                  .replacing = "File \"%s\" already exists, but hashes differ. Replacing existing file.",
                  .replaceQuestion = "File \"%s\" already exists, but hashes differ. Replace existing file?",
                  .aborted = "File \"%s\" already exists, but hashes differ. User aborted execution.",
                  .replaced = "File \"%s\" already exists, but hashes differ. User selected to replace existing file.",
              }) {}

std::string TPEFile::GetDesc() const {
    return TrCommon("Single file");
}

std::string TPEFile::GetFieldDesc(std::string_view name) const {
    if (name == kDestfile)
        return TrCommon("Destination name and path");
    if (name == kData)
        return TrCommon("Data");
    if (name == kHash)
        return TrCommon("Hash-Value");
    return {};
}

// This version always yields a path. The optional serves TPEEdiFile, whose Target gives nothing
// when it refuses a name.
std::optional<Path> TPEFile::Target() {
    return DirMan().Decode(GetFieldByName(kDestfile)->GetString());
}

// Compares the file on disk with the Hash field and does not look at Data. Whether Data itself
// fits the hash is a separate question, answered through DataHash or while writing.
TFileExistStatus TPEFile::TestFileExists(const Path& file) {
    if (!FileExists(file))
        return TFileExistStatus::fesMissing;
    TFileStreamEx stream(file);
    return HashOf(stream) == GetFieldByName(kHash)->GetString() ? TFileExistStatus::fesExists
                                                                : TFileExistStatus::fesDifferentHashes;
}

// Gives the hash of the Data stream, or an empty string when there is no stream, even if the field
// knows a hash. A known hash is returned without reading the data.
std::string TPEFile::DataHash() {
    TElementField& field = *GetFieldByName(kData);
    Stream* data = field.GetStream();
    if (data && !field.KnownHash().empty())
        return field.KnownHash();
    if (!data)
        return {};
    // An earlier reader may have left the stream anywhere, so it is rewound to hash all of it, and
    // again afterwards so that the next reader starts at the beginning.
    data->Seek(0);
    std::string hash = HashOf(*data);
    data->Seek(0);
    return hash;
}

void TPEFile::UpdateHashFromData() {
    GetFieldByName(kHash)->SetString(DataHash());
}

// Writes Data to the given path and returns false, after logging the reason, when a folder cannot
// be created, the data is missing or wrong, or writing fails. It does not ask about an existing
// file; DoExecute has settled that before.
bool TPEFile::SaveDataToFile(const Path& file) {
    try {
        ForceDirectories(file.parent_path());
    } catch (const std::exception&) {
        SysWatch().Error(Format(TrCommon("Unable to create directoy \"%s\"."), file.parent_path().string()));
        return false;
    }
    try {
        // A missing stream is thrown as an exception so that the handler below logs it like any
        // other write error, with the file's path.
        Stream* data = GetFieldByName(kData)->GetStream();
        if (!data)
            throw Exception(TrCommon("No data."));
        // A replaced file keeps its mode, and a running program keeps the file it was started from.
        DurableFile target(file);
        // The data is hashed as it is written, and goes in place only when it is what the package says it is.
        HashSink written(HashAlgorithm::Sha1, &target);
        data->Seek(0);
        // Data passes through in pieces of at most 65536 bytes, so its size does not decide the
        // memory used. With full reads, 150000 bytes take pieces of 65536, 65536 and 18928, and
        // the next read of 0 ends the loop.
        std::vector<char> buffer(1 << 16);
        while (const std::size_t got = data->Read(buffer))
            written.Write(BytesView(buffer.data(), got));
        data->Seek(0);
        if (ToLowerHex(written.Digest()) != GetFieldByName(kHash)->GetString()) {
            SysWatch().Error(Format(TrCommon("Data of \"%s\" does not match its hash."), file.string()));
            return false;
        }
        // With a batch open, the finished file is handed over together with its destination
        // instead of being committed. A result of true then means that the batch took the file,
        // not that this method put it in place.
        if (InstallBatch* batch = InstallBatch::Current())
            batch->Add(target.Release(), file);
        else
            target.Commit();
        SysWatch().Status(Format(TrCommon("File %s saved"), file.string()));
        return true;
    } catch (const ESysWatchException&) {
        // This handler has to stand before the general one, so that the exception reaches the
        // caller instead of being logged as a write error and turned into false.
        throw;
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrCommon("Error writing file \"%s\": %s"), file.string(), error.what()));
        return false;
    }
}

// A file that already has the right hash counts as success and is left alone. A missing one is
// written, and a different one is replaced, after a question unless `silent` is set.
bool TPEFile::DoExecute(bool silent) {
    const auto target = Target();
    if (!target)
        return false;
    // The log and the question name the file by its subject, which for EDI elements is the entered
    // name rather than the full path.
    const std::string subject = Subject(*target);
    try {
        // The data must be what the package says it is before anything is replaced with it. A new file is checked
        // as it is written.
        const TFileExistStatus status = TestFileExists(*target);
        // This stands before the question, so nobody is asked to accept data that would be refused
        // anyway. DataHash may answer from a known hash, whereas SaveDataToFile hashes the bytes
        // it really writes, so the two checks do not replace each other.
        if (status != TFileExistStatus::fesMissing && DataHash() != GetFieldByName(kHash)->GetString()) {
            SysWatch().Error(Format(TrCommon("Data of \"%s\" does not match its hash."), subject));
            return false;
        }
        switch (status) {
        case TFileExistStatus::fesExists: SysWatch().Hint(Format(TrCommon(texts_.exists), subject)); return true;
        case TFileExistStatus::fesDifferentHashes:
            if (silent) {
                SysWatch().Hint(Format(TrCommon(texts_.replacing), subject));
            } else if (!MyWin().Confirm(Format(TrCommon(texts_.replaceQuestion), subject))) {
                // Declining leaves the existing file untouched and makes the element fail.
                SysWatch().Hint(Format(TrCommon(texts_.aborted), subject));
                return false;
            } else {
                SysWatch().Hint(Format(TrCommon(texts_.replaced), subject));
            }
            break;
        case TFileExistStatus::fesMissing: break;
        }
        return SaveDataToFile(*target);
    } catch (const ESysWatchException&) {
        throw;
    } catch (const std::exception& error) {
        // This reports errors from comparing the hashes, such as a file that cannot be read;
        // SaveDataToFile logs its own write errors.
        SysWatch().Error(Format(TrCommon("Error writing file \"%s\": %s"), target->string(), error.what()));
        return false;
    }
}

bool TPEFile::DoPrepareSave() {
    // The null test is for TPEEdiFile, which removes this field and checks its own name field
    // before calling this method.
    const TElementField* destination = GetFieldByName(kDestfile);
    if ((destination && destination->GetString().empty()) || !GetFieldByName(kData)->GetStream())
        return false;
    // The stored hash is always taken afresh from Data here, so a change of the data cannot leave
    // an old hash in the saved package.
    UpdateHashFromData();
    return true;
}

// Only looks and changes nothing. A missing file is reported as not installed and one with another
// hash as a conflict; the default result at the end stands for a file that matches.
TValidateResult TPEFile::DoValidate() {
    const auto target = Target();
    if (!target)
        return {TValidateResultValue::vrNotInstalled, {}};
    switch (TestFileExists(*target)) {
    case TFileExistStatus::fesMissing:
        return {TValidateResultValue::vrNotInstalled, Format(TrCommon("File \"%s\" not found."), target->string())};
    case TFileExistStatus::fesDifferentHashes:
        return {TValidateResultValue::vrConflict, Format(TrCommon("File \"%s\" has wrong hash."), target->string())};
    case TFileExistStatus::fesExists: break;
    }
    return {};
}

// ---- TPEDependency ----

TPEDependency::TPEDependency() : TPackageElement("Dependency") {
    // Name is for display and is filled by DoAfterLoaded. The package is found by its GUID alone.
    AddField(TElementFieldValueType::efvString, "Name", TElementFieldType::eftGUIDisplay);
    AddField(TElementFieldValueType::efvString, "GUID", TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvInteger, "Major version", TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvInteger, "Minor version", TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvInteger, "Build version", TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvString, "URL", TElementFieldType::eftBoth);
}

std::string TPEDependency::GetDesc() const {
    return TrCommon("Required package");
}

std::string TPEDependency::GetFieldDesc(std::string_view name) const {
    // The names have to match those added in the constructor; any other name gets an empty
    // description. The texts are translated on each call, not when the static table is built.
    static const std::pair<std::string_view, const char*> texts[] = {
        {"Name", "Package name"},
        {"GUID", "GUID of required package"},
        {"Major version", "Minimum major version of required package"},
        {"Minor version", "Minimum minor version of required package"},
        {"Build version", "Minimum build version of required package"},
        {"URL", "Download URL for package"},
    };
    for (const auto& [field, text] : texts) {
        if (field == name)
            return TrCommon(text);
    }
    return {};
}

// Gives nothing when the field holds no valid GUID. DoExecute and DoValidate then act as they do
// for an unknown package.
std::optional<Guid> TPEDependency::GetGUID() {
    return Guid::Parse(GetFieldByName("GUID")->GetString());
}

TPackageVersion TPEDependency::GetVersion() {
    return {static_cast<std::uint16_t>(GetFieldByName("Major version")->GetInt()),
            static_cast<std::uint16_t>(GetFieldByName("Minor version")->GetInt()),
            static_cast<std::uint16_t>(GetFieldByName("Build version")->GetInt())};
}

std::string TPEDependency::GetURL() {
    return GetFieldByName("URL")->GetString();
}

// Refreshes the shown name from the package manager. Without a valid GUID, a manager service or a
// named package, the field keeps what it had.
void TPEDependency::DoAfterLoaded() {
    const auto guid = GetGUID();
    TPackageManager* manager = FindService<TPackageManager>();
    if (!guid || !manager)
        return;
    if (const TPackageInfo* info = manager->GetPackageInfo(*guid); info && !info->name.empty())
        GetFieldByName("Name")->SetString(info->name);
}

namespace {

/// The packages whose dependencies are being executed on this thread, so that a cycle ends instead of recursing.
thread_local std::vector<Guid> executing;

} // namespace

bool TPEDependency::DoExecute(bool silent) {
    const std::string guidText = GetFieldByName("GUID")->GetString();
    const auto guid = GetGUID();
    // An unreadable GUID and an unknown package both end up as null here, so the message uses the
    // field's raw text, which exists in either case.
    const auto stored = guid ? PackageManager().GetPackage(*guid) : nullptr;
    if (!stored) {
        SysWatch().Error(Format(TrCommon("Dependency not found! Missing package %s"), guidText));
        return false;
    }
    const TPackageVersion required = GetVersion();
    // The version fields are a minimum: an equal version passes and only a lower one is refused.
    if (stored->Version < required) {
        SysWatch().Error(Format(TrCommon("Dependency version mismatch! Required minimum version \"%s\", found version "
                                         "\"%s\""),
                                VersionText(required), VersionText(stored->Version)));
        return false;
    }
    // This comes before the cycle test, so a package already installed in the required version
    // ends the recursion with success even if it is part of a cycle.
    if (stored->Installed && stored->Version == required) {
        SysWatch().Hint(Format(TrCommon("Dependency %s already installed."), guidText));
        return true;
    }
    // Say A needs B and B needs A, neither is installed, and A is started directly. Its dependency
    // enters B in the list, B's dependency enters A, and the second request for B finds it there
    // and fails.
    if (std::ranges::find(executing, *guid) != executing.end()) {
        SysWatch().Error(Format(TrCommon("Cyclic dependency of package %s."), guidText));
        return false;
    }
    executing.push_back(*guid);
    const bool executed = stored->Execute(silent);
    executing.pop_back();
    if (!executed)
        return false;
    // A failed run has returned before this point, so only a completed one marks the package as
    // installed and stores that.
    stored->Installed = true;
    stored->InstallDate = Now();
    PackageManager().DoUpdateLocal(*stored);
    return true;
}

namespace {
// Kept apart from `executing`, so validating a package while it is being executed does not count
// as a cycle.
thread_local std::vector<Guid> validating;
}

// Passes on the required package's own validation result unchanged. A cycle is a conflict here,
// and an unknown package counts as not installed.
TValidateResult TPEDependency::DoValidate() {
    const auto guid = GetGUID();
    const auto stored = guid ? PackageManager().GetPackage(*guid) : nullptr;
    if (!stored)
        return {TValidateResultValue::vrNotInstalled, {}};
    if (std::ranges::find(validating, *guid) != validating.end())
        return {TValidateResultValue::vrConflict,
                Format(TrCommon("Cyclic dependency of package %s."), guid->ToString())};
    validating.push_back(*guid);
    TValidateResult result = stored->Validate();
    validating.pop_back();
    return result;
}

// ---- EDI files ----

TPEEdiFile::TPEEdiFile(std::string name, const Texts& texts, const char* field, const char* fieldDesc, const char* desc,
                       std::string_view folder)
    : TPEFile(std::move(name), texts), field_(field), fieldDesc_(fieldDesc), desc_(desc), folder_(folder) {
    // The base constructor has just added Destfile, Data and Hash. The destination gives way to a
    // field for a name below `folder`, so code shared with TPEFile must get the path from Target
    // and not expect Destfile to exist.
    RemoveField(kDestfile);
    ChangeFieldType(kData, TElementFieldType::eftPackage);
    AddField(TElementFieldValueType::efvString, field, TElementFieldType::eftBoth);
}

std::string TPEEdiFile::GetFieldDesc(std::string_view name) const {
    return name == field_ ? TrCommon(fieldDesc_) : std::string();
}

// Returns nothing for a refused name, after logging it. DoExecute then fails without a further
// message, and DoValidate reports the element as not installed.
std::optional<Path> TPEEdiFile::Target() {
    const std::string& name = GetFieldByName(field_)->GetString();
    if (!IsRelativeBelow(name)) {
        SysWatch().Error(Format(TrCommon("Invalid name \"%s\": it must stay below the definitions folder."), name));
        return std::nullopt;
    }
    Path target = DirMan().Decode(folder_);
    // Segments are appended one by one, so a backslash in the name separates folders even on a
    // platform where it is an ordinary character. The check above must come first, since the path
    // is only joined here and not tested again.
    for (const std::string& segment : Segments(name))
        target /= segment;
    return target;
}

std::string TPEEdiFile::Subject(const Path& /*target*/) const {
    return GetFieldByName(field_)->GetString();
}

bool TPEEdiFile::DoPrepareSave() {
    if (GetFieldByName(field_)->GetString().empty())
        return false;
    return TPEFile::DoPrepareSave();
}

// After the texts come the name of the field, its description, the description of the element and
// the folder that Target decodes.
TPEMessage::TPEMessage()
    : TPEEdiFile("Message file",
                 {
                     .exists = "Message \"%s\" already exists.",
                     .replacing = "Message \"%s\" already exists, but hashes differ. Replacing existing message.",
                     .replaceQuestion = "Message \"%s\" already exists, but hashes differ. Replace message?",
                     .aborted = "Message \"%s\" already exists, but hashes differ. User aborted execution.",
                     .replaced = "Message \"%s\" already exists, but hashes differ. User selected to replace message.",
                 },
                 "Message", "Message definition", "!QX5 message definition", "$MSGS$") {}

// Filters go to a subfolder, so a filter and a message of the same name have different targets.
TPEFilter::TPEFilter()
    : TPEEdiFile("Filter",
                 {
                     .exists = "Filter \"%s\" already exists.",
                     .replacing = "Filter \"%s\" already exists, but hashes differ. Replacing existing filter.",
                     .replaceQuestion = "Filter \"%s\" already exists, but hashes differ. Replace filter?",
                     .aborted = "Filter \"%s\" already exists, but hashes differ. User aborted execution.",
                     .replaced = "Filter \"%s\" already exists, but hashes differ. User selected to replace filter.",
                 },
                 "Filter", "Filter", "!QX5 filter", "$MSGS$\\Filter") {}

// Conversions share their folder with messages, so the same name in both kinds of element means
// the same target file.
TPEConversion::TPEConversion()
    : TPEEdiFile(
          "Conversion",
          {
              .exists = "Conversion \"%s\" already exists.",
              .replacing = "Conversion \"%s\" already exists, but hashes differ. Replacing existing conversion.",
              .replaceQuestion = "Conversion \"%s\" already exists, but hashes differ. Replace conversion?",
              .aborted = "Conversion \"%s\" already exists, but hashes differ. User aborted execution.",
              .replaced = "Conversion \"%s\" already exists, but hashes differ. User selected to replace conversion.",
          },
          "Conversion", "Conversion", "!QX5 conversion", "$MSGS$") {}

// ---- TPETextFileAddLine ----

TPETextFileAddLine::TPETextFileAddLine() : TPackageElement("Text file add line") {
    AddField(TElementFieldValueType::efvString, "Filename", TElementFieldType::eftBoth);
    AddField(TElementFieldValueType::efvString, "Line", TElementFieldType::eftBoth);
}

std::string TPETextFileAddLine::GetDesc() const {
    return TrCommon("Add line to text file");
}

std::string TPETextFileAddLine::GetFieldDesc(std::string_view name) const {
    if (name == "Filename")
        return TrCommon("Name of file to add line to.");
    if (name == "Line")
        return TrCommon("Text line to add to file.");
    return {};
}

// A missing file gives no lines, just like an empty one, so callers need no test of their own.
// Line ends of either kind are removed: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> TPETextFileAddLine::Lines(const Path& file) const {
    std::vector<std::string> lines;
    if (!FileExists(file))
        return lines;
    TFileStreamEx stream(file);
    for (std::string& line : SplitStrings(stream.ReadAll(), "\n")) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    // A final line break leaves an empty piece after it, which is not a line. Only one is dropped,
    // so blank lines before it are kept.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Running this again does not add the line twice, but the file is rewritten each time and all its
// lines then end in CR LF. For example, "a\nb" with the line "c" becomes "a\r\nb\r\nc\r\n".
bool TPETextFileAddLine::DoExecute(bool /*silent*/) {
    const Path file = DirMan().Decode(GetFieldByName("Filename")->GetString());
    const std::string& line = GetFieldByName("Line")->GetString();
    std::vector<std::string> lines = Lines(file);
    // DoValidate uses the same comparison, so a line it finds present is not added here. The two
    // have to be changed together.
    if (std::ranges::none_of(lines, [&](const std::string& own) { return SameText(own, line); }))
        lines.push_back(line);
    std::string text;
    for (const std::string& own : lines)
        text += own + "\r\n";
    // The folder may be missing along with the file, so it is made first. Nothing is caught here:
    // a failure leaves as an exception, not as false.
    ForceDirectories(file.parent_path());
    WriteFileDurably(file, text);
    return true;
}

bool TPETextFileAddLine::DoPrepareSave() {
    return !GetFieldByName("Filename")->GetString().empty() && !GetFieldByName("Line")->GetString().empty();
}

// A missing file has no lines and so counts as not installed, the same as a file without the line.
TValidateResult TPETextFileAddLine::DoValidate() {
    const Path file = DirMan().Decode(GetFieldByName("Filename")->GetString());
    const std::string& line = GetFieldByName("Line")->GetString();
    const auto lines = Lines(file);
    if (std::ranges::any_of(lines, [&](const std::string& own) { return SameText(own, line); }))
        return {};
    return {TValidateResultValue::vrNotInstalled, {}};
}

} // namespace qx5
