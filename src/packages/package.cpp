#include "packages/package.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "packages/inline_streams.h"
#include "packages/install_batch.h"
#include "platform/clock.h"
#include "platform/compression.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text_match.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>

namespace qx5 {
namespace {

constexpr std::string_view kRoot = "oqxpackage";
constexpr std::size_t kBase64Piece = 60; ///< 45 bytes of data

std::string Pad(int value, int width) {
    return Format("%0*d", width, value);
}

/// "YYYYMMDD-hh:mm:ss" and "YYYY.MM.DD hh:mm:ss": each run of one of these letters is a zero-padded number.
std::string FormatDate(DateTime time, std::string_view pattern) {
    const DateTimeParts parts = time.Parts();
    std::string text;
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter)
            ++run;
        const int width = static_cast<int>(run);
        switch (letter) {
        case 'Y': text += Pad(parts.year, width); break;
        case 'M': text += Pad(parts.month, width); break;
        case 'D': text += Pad(parts.day, width); break;
        case 'h': text += Pad(parts.hour, width); break;
        case 'm': text += Pad(parts.minute, width); break;
        case 's': text += Pad(parts.second, width); break;
        default: text.append(run, letter);
        }
        i += run;
    }
    return text;
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<DateTime> ParseDate(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size())
        return std::nullopt;
    DateTimeParts parts;
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter)
            ++run;
        int* target = letter == 'Y'   ? &parts.year
                      : letter == 'M' ? &parts.month
                      : letter == 'D' ? &parts.day
                      : letter == 'h' ? &parts.hour
                      : letter == 'm' ? &parts.minute
                      : letter == 's' ? &parts.second
                                      : nullptr;
        if (target) {
            const auto value = Number(text.substr(i, run));
            if (!value)
                return std::nullopt;
            *target = *value;
        } else if (text.substr(i, run) != pattern.substr(i, run)) {
            return std::nullopt;
        }
        i += run;
    }
    return DateTime::TryFrom(parts);
}

constexpr std::string_view kHeaderDate = "YYYYMMDD-hh:mm:ss";
constexpr std::string_view kFieldDate = "YYYY.MM.DD hh:mm:ss";

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string DoubleText(double value) {
    return Format("%.15g", value); // our formatting ignores the locale, so "." it is
}

/// Gives back the bytes that were read to tell the kind of a document, then the rest.
class RejoinedSource final : public Source {
public:
    RejoinedSource(Bytes head, Source& rest) : head_(std::move(head)), rest_(rest) {}

    std::size_t ReadSome(std::span<char> buffer) override {
        if (head_.empty())
            return rest_.ReadSome(buffer);
        const std::size_t count = head_.copy(buffer.data(), buffer.size());
        head_.erase(0, count);
        return count;
    }

private:
    Bytes head_;
    Source& rest_;
};

void CopyWhole(Stream& from, Sink& to) {
    from.Seek(0);
    std::vector<char> buffer(1 << 16);
    while (const std::size_t got = from.Read(buffer))
        to.Write(BytesView(buffer.data(), got));
}

std::uint16_t VersionNumber(const XmlNode& node, std::string_view name, bool required) {
    const XmlNode child = node.Child(name);
    const auto value = Number(Trimmed(child.Text()));
    if (!value || *value < 0 || *value > 0xFFFF) {
        if (required)
            throw EConvertError(Format("'%s' is not a valid version number", child.Text()));
        return 0;
    }
    return static_cast<std::uint16_t>(*value);
}

} // namespace

std::string PackageTag(std::string_view name) {
    std::string tag;
    for (const char c : name) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower >= 'a' && lower <= 'z')
            tag += lower;
    }
    return tag;
}

bool IsDataFileName(std::string_view name, const Guid& guid) {
    const std::string prefix = guid.ToString() + ".data";
    if (name.size() < prefix.size() + 3 || name.substr(0, prefix.size()) != prefix)
        return false;
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- TElementField ----

TElementField::TElementField(TElementFieldValueType valType, TElementFieldType type, std::string name)
    : name_(std::move(name)), valType_(valType), type_(type) {
    switch (valType) {
    case TElementFieldValueType::efvInteger: value_ = std::int32_t(0); break;
    case TElementFieldValueType::efvDouble: value_ = 0.0; break;
    case TElementFieldValueType::efvDateTime: value_ = Now(); break;
    case TElementFieldValueType::efvString:
    case TElementFieldValueType::efvStream: value_ = std::string(); break;
    case TElementFieldValueType::efvBoolean: value_ = false; break;
    }
}

void TElementField::Expect(TElementFieldValueType type) const {
    if (valType_ != type)
        throw Exception(TrCommon("Unsupported field value access!"));
}

std::int32_t TElementField::GetInt() const {
    Expect(TElementFieldValueType::efvInteger);
    return std::get<std::int32_t>(value_);
}
void TElementField::SetInt(std::int32_t value) {
    Expect(TElementFieldValueType::efvInteger);
    value_ = value;
}
double TElementField::GetDouble() const {
    Expect(TElementFieldValueType::efvDouble);
    return std::get<double>(value_);
}
void TElementField::SetDouble(double value) {
    Expect(TElementFieldValueType::efvDouble);
    value_ = value;
}
DateTime TElementField::GetDateTime() const {
    Expect(TElementFieldValueType::efvDateTime);
    return std::get<DateTime>(value_);
}
void TElementField::SetDateTime(DateTime value) {
    Expect(TElementFieldValueType::efvDateTime);
    value_ = value;
}
const std::string& TElementField::GetString() const {
    Expect(TElementFieldValueType::efvString);
    return std::get<std::string>(value_);
}
void TElementField::SetString(std::string value) {
    Expect(TElementFieldValueType::efvString);
    value_ = std::move(value);
}
bool TElementField::GetBoolean() const {
    Expect(TElementFieldValueType::efvBoolean);
    return std::get<bool>(value_);
}
void TElementField::SetBoolean(bool value) {
    Expect(TElementFieldValueType::efvBoolean);
    value_ = value;
}

Stream* TElementField::GetStream() {
    Expect(TElementFieldValueType::efvStream);
    if (!stream_ && !dataFile_.empty() && !delData_) {
        stream_ = std::make_unique<TFileStreamEx>(TPackage::DataFolder() / dataFile_);
        unchanged_ = true;
    }
    return stream_.get();
}

void TElementField::SetStream(std::unique_ptr<Stream> value) {
    Expect(TElementFieldValueType::efvStream);
    if (value.get() == stream_.get())
        return;
    delData_ = !value;
    knownHash_.clear();
    stream_ = std::move(value);
    unchanged_ = false;
}

std::string TElementField::ToTextString() {
    switch (valType_) {
    case TElementFieldValueType::efvInteger: return std::to_string(GetInt());
    case TElementFieldValueType::efvDouble: return DoubleText(GetDouble());
    case TElementFieldValueType::efvDateTime: return FormatDate(GetDateTime(), kFieldDate);
    case TElementFieldValueType::efvString: return GetString();
    case TElementFieldValueType::efvBoolean: return GetBoolean() ? "true" : "false";
    case TElementFieldValueType::efvStream: {
        Stream* stream = nullptr;
        try {
            stream = GetStream();
        } catch (const std::exception&) {
            // Only a description is asked for here: data that cannot be opened is described as none, and whoever
            // reads it reports why.
        }
        return stream ? Format(TrCommon("Data (%d byte)"), stream->Size()) : "null";
    }
    }
    return {};
}

void TElementField::FromXML(const XmlNode& node, const Guid& packageGuid, PackageOrigin origin,
                            InlineStreams* inlined) {
    knownHash_.clear();
    if (valType_ == TElementFieldValueType::efvStream) {
        StreamFromXML(node, packageGuid, origin, inlined);
        unchanged_ = true;
        delData_ = false;
        return;
    }
    const std::string text = node.Text();
    switch (valType_) {
    case TElementFieldValueType::efvInteger:
        if (const auto value = Number(Trimmed(text)))
            value_ = static_cast<std::int32_t>(*value);
        break;
    case TElementFieldValueType::efvDouble: {
        const std::string trimmed = Trimmed(text);
        double value = 0;
        const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
        if (error == std::errc())
            value_ = value;
        break;
    }
    case TElementFieldValueType::efvDateTime:
        if (const auto value = ParseDate(Trimmed(text), kFieldDate))
            value_ = *value;
        break;
    case TElementFieldValueType::efvString: value_ = text; break;
    case TElementFieldValueType::efvBoolean: value_ = text == "true"; break;
    case TElementFieldValueType::efvStream: break;
    }
    unchanged_ = true;
    delData_ = false;
}

void TElementField::StreamFromXML(const XmlNode& node, const Guid& packageGuid, PackageOrigin origin,
                                  InlineStreams* inlined) {
    stream_.reset();
    dataFile_.clear();
    const std::string file = Trimmed(node.Attribute("file").value_or(""));
    if (!file.empty()) {
        // A name from a document we did not write could point anywhere; only our own store names data files.
        if (origin == PackageOrigin::Store && IsDataFileName(file, packageGuid))
            dataFile_ = file;
        else
            SysWatch().Warning(Format(TrCommon("Data file reference \"%s\" ignored."), file));
        return;
    }
    if (auto decoded = inlined ? inlined->Take(node) : std::nullopt) {
        stream_ = std::move(decoded->data);
        knownHash_ = std::move(decoded->sha1);
        return;
    }
    // A tree that was built without the reader keeps the text itself.
    const std::string text = node.Text();
    Bytes data;
    for (std::size_t at = 0; at < text.size(); at += kBase64Piece) {
        const auto piece = FromBase64(std::string_view(text).substr(at, kBase64Piece));
        if (!piece)
            throw EConvertError(TrCommon("Invalid base64 data in package."));
        data += *piece;
    }
    stream_ = std::make_unique<MemoryStream>(std::move(data));
}

void TElementField::ToXML(TPackage& package, const XmlNode& parent, PackageFlavour flavour) {
    const XmlNode node = parent.AppendElement(GetTag());
    switch (valType_) {
    case TElementFieldValueType::efvInteger: node.SetText(std::to_string(GetInt())); break;
    case TElementFieldValueType::efvDouble: node.SetText(DoubleText(GetDouble())); break;
    case TElementFieldValueType::efvDateTime: node.SetText(FormatDate(GetDateTime(), kFieldDate)); break;
    case TElementFieldValueType::efvString: node.SetText(GetString()); break;
    case TElementFieldValueType::efvBoolean: node.SetText(GetBoolean() ? "true" : "false"); break;
    case TElementFieldValueType::efvStream: StreamToXML(package, node, flavour); break;
    }
}

void TElementField::StreamToXML(TPackage& package, const XmlNode& node, PackageFlavour flavour) {
    if (flavour == PackageFlavour::Portable) {
        Stream* stream = nullptr;
        if (!stream_ && !dataFile_.empty() && !delData_) {
            const Path file = TPackage::DataFolder() / dataFile_;
            if (!FileExists(file))
                throw EFOpenError(Format(TrCommon("Missing data file \"%s\"!"), file.string()), ENOENT);
        }
        stream = GetStream();
        if (stream)
            node.AppendCData(package.PlaceInline(*stream));
        return;
    }
    if (stream_ && (!unchanged_ || dataFile_.empty())) {
        // New data always goes to a new file, so that the version on disk keeps its own until the save is complete.
        // Data that a document brought inline lies beside the data files already and only needs its name.
        DurableFile* decoded = InlineStreams::Pending(stream_.get());
        for (;;) {
            const std::string name = package.FreeDataFileName();
            if (decoded) {
                if (!decoded->CommitNoReplace(TPackage::DataFolder() / name))
                    continue;
            } else {
                DurableFile file(TPackage::DataFolder() / name);
                CopyWhole(*stream_, file);
                file.Commit();
            }
            dataFile_ = name;
            break;
        }
        stream_->Seek(0);
    } else if (!stream_ && !dataFile_.empty() && delData_) {
        dataFile_.clear(); // the sweep after the save deletes it
    }
    if (!dataFile_.empty()) {
        node.SetAttribute("file", dataFile_);
        package.DataFilesInUse().insert(dataFile_);
    }
    unchanged_ = true;
    delData_ = false;
}

} // namespace qx5

namespace qx5 {

// ---- TPackage ----

Path TPackage::DataFolder() {
    return DirMan().Decode("$DATA$\\Packages");
}

std::string TPackage::FreeDataFileName() {
    for (int counter = 0;; ++counter) {
        const std::string name = GUID.ToString() + Format(".data%.3d", counter);
        if (!dataFiles_.contains(name) && !FileExists(DataFolder() / name))
            return name;
    }
}

TPackageElement& TPackage::AddElement(ElementPtr element) {
    return *elements_.emplace_back(std::move(element));
}

void TPackage::DeleteElement(int index) {
    elements_.erase(elements_.begin() + index);
}

ElementPtr TPackage::RemoveElement(const TPackageElement& element) {
    const auto found = std::ranges::find_if(elements_, [&](const auto& own) { return own.get() == &element; });
    if (found == elements_.end())
        return nullptr;
    ElementPtr taken = std::move(*found);
    elements_.erase(found);
    return taken;
}

bool TPackage::AddSubPackage(std::unique_ptr<TPackage> package) {
    if (std::ranges::any_of(subPackages_, [&](const auto& sub) { return sub->GUID == package->GUID; }))
        return false;
    subPackages_.push_back(std::move(package));
    return true;
}

TPackage* TPackage::FindSubPackage(const Guid& guid, const TPackageVersion& requiredVersion) {
    for (const auto& sub : subPackages_) {
        if (sub->GUID == guid && sub->Version >= requiredVersion)
            return sub.get();
    }
    return nullptr;
}

std::unique_ptr<TPackage> TPackage::LoadFromStream(Source& source, const ElementFactory& kinds, PackageOrigin origin,
                                                   InlineData inlineData) {
    Bytes head = source.ReadUpTo(2);
    const bool compressed =
        head.size() == 2 && static_cast<unsigned char>(head[0]) == 0x1F && static_cast<unsigned char>(head[1]) == 0x8B;
    RejoinedSource whole(std::move(head), source);
    std::optional<InflateSource> inflated;
    if (compressed)
        inflated.emplace(whole, CompressionFormat::Auto);
    // Inline data is decoded into files as the document is read; the tree keeps the rest.
    InlineStreams inlined(kinds, inlineData);
    XmlParseOptions options;
    options.divertText = [&](const XmlNode& element) { return inlined.SinkFor(element); };
    XmlDocument xml;
    try {
        xml = XmlDocument::Load(inflated ? static_cast<Source&>(*inflated) : whole, options);
    } catch (const EXmlError& error) {
        // A package cut off in its download, or damaged on disk, is a package all the same: the operator needs the
        // place where it broke, not a claim that it is something else.
        throw Exception(Format(TrCommon("The !QX5 package cannot be read, its XML is damaged: %s"), error.what()));
    }
    const XmlNode root = xml.Root();
    if (!root || root.Name() != kRoot)
        throw Exception(TrCommon("File is not an !QX5 package (Root node not found)."));
    auto package = std::make_unique<TPackage>();
    package->LoadFromXML(root, kinds, origin, &inlined);
    for (const XmlNode& node : root.Child("subpackages").Elements(kRoot)) {
        auto sub = std::make_unique<TPackage>();
        sub->LoadFromXML(node, kinds, origin, &inlined);
        package->AddSubPackage(std::move(sub));
    }
    return package;
}

std::unique_ptr<TPackage> TPackage::LoadFromFile(const Path& file, const ElementFactory& kinds, PackageOrigin origin,
                                                 InlineData inlineData) {
    TFileStreamEx stream(file);
    return LoadFromStream(stream, kinds, origin, inlineData);
}

void TPackage::LoadFromXML(const XmlNode& node, const ElementFactory& kinds, PackageOrigin origin,
                           InlineStreams* inlined) {
    Name = node.Child("name").Text();
    const auto guid = Guid::Parse(Trimmed(node.Child("guid").Text()));
    if (!guid)
        throw EConvertError(Format("'%s' is not a valid GUID", node.Child("guid").Text()));
    GUID = *guid;
    Version.major = VersionNumber(node, "majorver", true);
    Version.minor = VersionNumber(node, "minorver", true);
    Version.build = VersionNumber(node, "build", false);
    Desc = node.Child("desc").Text();
    Notes = node.Child("notes").Text();
    URL = node.Child("url").Text();
    GroupPath = node.Child("grouppath").Text();
    Locked = node.Child("locked").Text() == "true";
    Date = ParseDate(Trimmed(node.Child("date").Text()), kHeaderDate).value_or(DateTime());
    const XmlNode local = node.Child("local");
    Installed = local.Child("installed").Text() == "true";
    InstallDate = Installed ? ParseDate(Trimmed(local.Child("installdate").Text()), kHeaderDate).value_or(DateTime())
                            : DateTime();
    InstallConflict = Installed && local.Child("installconflict").Text() == "true";

    elements_.clear();
    const XmlNode elements = node.Child("elements");
    if (!elements) {
        SysWatch().Error(TrCommon("Elements node not found."));
        return;
    }
    for (const XmlNode& child : elements.Children()) {
        if (child.Type() == XmlNodeType::Text)
            continue;
        ElementPtr element = kinds(child.Name());
        if (!element) {
            SysWatch().Warning(Format(TrCommon("Unknown package element \"%s\". Element skipped."), child.Name()));
            continue;
        }
        element->FromXML(child, GUID, origin, kinds, inlined);
        element->AfterLoaded();
        AddElement(std::move(element));
    }
}

void TPackage::SaveToXML(const XmlNode& node, PackageFlavour flavour) {
    node.SetAttribute("version", "1.0");
    node.AppendTextElement("name", Name);
    node.AppendTextElement("guid", GUID.ToString());
    node.AppendTextElement("majorver", std::to_string(Version.major));
    node.AppendTextElement("minorver", std::to_string(Version.minor));
    if (Version.build != 0)
        node.AppendTextElement("build", std::to_string(Version.build));
    node.AppendTextElement("desc", Desc);
    node.AppendTextElement("notes", Notes);
    node.AppendTextElement("url", URL);
    node.AppendTextElement("grouppath", GroupPath);
    if (Locked)
        node.AppendTextElement("locked", "true");
    if (!Date.IsZero())
        node.AppendTextElement("date", FormatDate(Date, kHeaderDate));
    if (flavour == PackageFlavour::Local) {
        const XmlNode local = node.AppendElement("local");
        if (Installed) {
            local.AppendTextElement("installed", "true");
            local.AppendTextElement("installdate", FormatDate(InstallDate, kHeaderDate));
            if (InstallConflict)
                local.AppendTextElement("installconflict", "true");
        }
    }
    const XmlNode elements = node.AppendElement("elements");
    for (const auto& element : elements_)
        element->ToXML(*this, elements, flavour);
}

std::string TPackage::PlaceInline(Stream& data) {
    if (!inlining_)
        throw Exception("A package with inline data is written only as a whole document.");
    return inlining_->Place(data);
}

void TPackage::SetInlining(Inlining* inlining) {
    inlining_ = inlining;
    for (const auto& sub : subPackages_)
        sub->SetInlining(inlining);
}

void TPackage::WriteDocument(XmlDocument& document, PackageFlavour flavour) {
    const XmlNode root = document.CreateRoot(kRoot);
    SaveToXML(root, flavour);
    if (subPackages_.empty())
        return;
    const XmlNode subs = root.AppendElement("subpackages");
    for (const auto& sub : subPackages_)
        sub->SaveToXML(subs.AppendElement(kRoot), flavour);
}

void TPackage::SaveToStream(Sink& sink, PackageFlavour flavour) {
    dataFiles_.clear();
    const XmlWriteOptions options{.indent = true, .byteOrderMark = true, .standalone = true};
    if (flavour == PackageFlavour::Local) {
        XmlDocument document;
        WriteDocument(document, flavour);
        document.Save(sink, options);
        return;
    }
    // The document holds marks for the inline data, which go into the compressed file block by block.
    DeflateSink compressed(sink, CompressionFormat::Gzip, GzipHeader{.modified = SystemNow()});
    Inlining inlining(compressed);
    SetInlining(&inlining);
    const ScopeExit unset([&] { SetInlining(nullptr); });
    XmlDocument document;
    WriteDocument(document, flavour);
    document.Save(inlining, options);
    inlining.Finish();
    compressed.Finish();
}

void TPackage::SaveToFile(const Path& file, PackageFlavour flavour) {
    ForceDirectories(file.parent_path());
    {
        DurableFile target(file);
        SaveToStream(target, flavour);
        target.Commit();
    }
    if (flavour == PackageFlavour::Local) {
        // Names are all it takes, in a folder of thousands of data files.
        const std::string mask = GUID.ToString() + ".data*";
        for (const FolderEntryId& entry : ListEntryIds(DataFolder())) {
            if (MatchesMask(entry.name, mask) && !dataFiles_.contains(entry.name))
                DeleteFile(DataFolder() / entry.name);
        }
    }
    dataFiles_.clear();
}

bool TPackage::PrepareSave() {
    return std::ranges::all_of(elements_, [](const auto& element) { return element->PrepareSave(); });
}

TValidateResult TPackage::Validate() {
    TValidateResult result;
    for (const auto& element : elements_) {
        if (result.Value == TValidateResultValue::vrNotInstalled)
            break;
        MergeValidation(result, element->Validate(), &element->Name());
    }
    return result;
}

bool TPackage::Execute(bool silent) {
    const auto operation = SysWatch().BeginOperation("EXECPACK");
    SysWatch().Status(Name.empty()
                          ? Format(TrCommon("Executing package %s version %s"), GUID.ToString(), VersionText(Version))
                          : Format(TrCommon("Executing package \"%s\" (%s) version %s"), Name, GUID.ToString(),
                                   VersionText(Version)));
    SysWatch().ProgressInit(GetElementCount());
    InstallBatch written;
    {
        const auto dependencies = SysWatch().BeginOperation("DEPENDENCIES");
        for (const auto& element : elements_) {
            if (!element->IsDependency())
                continue;
            const TElementField* guid = element->GetFieldByName("GUID");
            SysWatch().Status(Format(TrCommon("Checking dependency %s."), guid ? guid->GetString() : ""));
            if (!element->Execute(silent)) {
                SysWatch().Error(TrCommon("Package execution aborted."));
                SysWatch().ProgressMax();
                return false;
            }
            SysWatch().Progress();
        }
    }
    for (const auto& element : elements_) {
        if (element->IsDependency())
            continue;
        SysWatch().Status(Format(TrCommon("Executing package element \"%s\"."), element->Name()));
        if (!element->Execute(silent)) {
            SysWatch().Error(TrCommon("Package execution aborted."));
            return false;
        }
        SysWatch().Progress();
    }
    try {
        written.Apply();
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrCommon("Error writing file \"%s\": %s"), Name, error.what()));
        SysWatch().Error(TrCommon("Package execution aborted."));
        return false;
    }
    SysWatch().Status(TrCommon("Package successfully executed."));
    SysWatch().ProgressMax();
    return true;
}

} // namespace qx5
