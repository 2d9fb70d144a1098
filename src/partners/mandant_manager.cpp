#include "partners/mandant_manager.h"

#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "foundation/little_endian.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "partners/sx_id.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

constexpr std::string_view kLegacyFile = "$PREF$\\Mandant.lst";
constexpr std::string_view kConvertedLegacyFile = "$PREF$\\MandantObsolete.lst";
constexpr std::string_view kOverrideElements[] = {kInboundFileSettings, kOutboundFileSettings};

std::optional<TFileSettings> ReadOverrides(int indexNumber, std::string_view element) {
    try {
        XmlDocument document = XmlDocument::LoadFile(DirMan().Locate(kMandantFile));
        document.SetXPathNamespace("ocs", kCommSetupNamespace);
        const XmlNode node =
            document.SelectNode(Format("//multimandant/stations/mandant[@mandantid=\"%d\"]/%s", indexNumber, element));
        return node ? std::optional(TFileSettings::FromXML(node)) : std::nullopt;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

XmlDocument LoadOrKeepAside(const Path& file) {
    const Bytes text = ReadFile(file);
    try {
        return XmlDocument::Parse(text, {.keepBlanks = true});
    } catch (const EXmlParseError& error) {
        MoveDamagedFileAside(file);
        throw EXmlError(error.Describe(Tr("XML parse error in line %d at %d: %s (%s)"), text));
    }
}

void Write(const TMandant& mandant, XmlNode stations) {
    const XmlNode node = stations.AppendElement("mandant");
    node.SetAttribute("mandantid", std::to_string(mandant.manIdx));
    node.SetAttribute("type", "ssid");
    node.AppendTextElement("sxid", ToUtf8(mandant.sxID));
    node.AppendTextElement("hostname", mandant.hostName);
    node.AppendTextElement("outboundip", mandant.outboundIP);
    if (mandant.stationInfo)
        mandant.stationInfo->ToXML(node, XmlNaming::Plain);
    if (mandant.manIdx == 0)
        return;
    for (const std::string_view element : kOverrideElements)
        if (const auto overrides = ReadOverrides(mandant.manIdx, element))
            overrides->ToXML(node, element);
}

} // namespace

void TMandant::Assign(const TMandant& source) {
    auto info = source.stationInfo ? source.stationInfo : stationInfo;
    *this = source;
    stationInfo = std::move(info);
}

std::optional<TFileSettings> TMandant::GetInboundOverrides() const {
    return ReadOverrides(manIdx, kInboundFileSettings);
}

std::optional<TFileSettings> TMandant::GetOutboundOverrides() const {
    return ReadOverrides(manIdx, kOutboundFileSettings);
}

std::vector<TMandant> TMandantManager::GetItems() const {
    const AnsiString defaultId = GetDefaultID();
    const std::lock_guard lock(mutex_);
    return ItemsLocked(defaultId);
}

std::vector<TMandant> TMandantManager::ItemsLocked(const AnsiString& defaultId) const {
    std::vector<TMandant> items = items_;
    items.front().sxID = defaultId;
    return items;
}

int TMandantManager::GetCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
}

TMandant TMandantManager::GetItem(int position) const {
    const AnsiString defaultId = GetDefaultID();
    const std::lock_guard lock(mutex_);
    return ItemLocked(position, defaultId);
}

TMandant TMandantManager::ItemLocked(int position, const AnsiString& defaultId) const {
    TMandant item = items_.at(position);
    if (position == 0)
        item.sxID = defaultId;
    return item;
}

TMandant TMandantManager::GetMandant(int indexNumber) const {
    const AnsiString defaultId = GetDefaultID();
    const std::lock_guard lock(mutex_);
    return ItemLocked(IndexOfLocked(indexNumber), defaultId);
}

int TMandantManager::IndexOf(int indexNumber) const {
    const std::lock_guard lock(mutex_);
    return IndexOfLocked(indexNumber);
}

int TMandantManager::IndexOfLocked(int indexNumber) const {
    const auto found = std::ranges::find(items_, indexNumber, &TMandant::manIdx);
    return found == items_.end() ? 0 : static_cast<int>(found - items_.begin());
}

// A session asks for every file that it receives: the list is searched where it stands, not copied.
std::optional<int> TMandantManager::FindID(AnsiView id) const {
    const AnsiString wanted = Trim(id);
    const AnsiString defaultId = GetDefaultID();
    const std::lock_guard lock(mutex_);
    for (const TMandant& item : items_)
        if (Trim(&item == &items_.front() ? defaultId : item.sxID) == wanted)
            return item.manIdx;
    return std::nullopt;
}

AnsiString TMandantManager::GetDefaultID() const {
    return TOwnStationInfo::GetOwnOdetteID();
}

std::vector<std::string> TMandantManager::ListToStrings() const {
    std::vector<std::string> lines;
    for (const TMandant& item : GetItems())
        lines.push_back(ToUtf8(item.sxID));
    lines.front() += " (" + Tr("Default") + ")";
    return lines;
}

int TMandantManager::AddNewID(AnsiView id) {
    const AnsiString padded = FitString(id, TSxID::kWidth);
    const std::lock_guard lock(mutex_);
    int highest = 0;
    for (const TMandant& item : items_) {
        if (item.manIdx != 0 && Trim(item.sxID) == Trim(padded))
            return item.manIdx;
        highest = std::max(highest, item.manIdx);
    }
    items_.push_back({.manIdx = highest + 1, .sxID = padded});
    return highest + 1;
}

void TMandantManager::Update(const TMandant& changed) {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(items_, changed.manIdx, &TMandant::manIdx);
    if (found != items_.end())
        found->Assign(changed);
    items_.front().markedForDelete = false;
}

void TMandantManager::DeleteMarked() {
    const std::lock_guard lock(mutex_);
    DeleteMarkedLocked();
}

void TMandantManager::DeleteMarkedLocked() {
    std::erase_if(items_, [](const TMandant& item) { return item.markedForDelete; });
}

void TMandantManager::LoadList() {
    const AnsiString defaultId = GetDefaultID();
    const std::lock_guard lock(mutex_);
    items_.resize(1);
    if (const Path file = DirMan().Locate(kMandantFile); FileExists(file))
        ReadXML(file, defaultId);
    else if (const Path legacy = DirMan().Locate(kLegacyFile); FileExists(legacy))
        ConvertLegacyFile(legacy, defaultId);
}

void TMandantManager::ReadXML(const Path& file, const AnsiString& defaultId) {
    const XmlDocument document = LoadOrKeepAside(file);
    std::set<AnsiString> seen{defaultId};
    for (const XmlNode node : document.SelectNodes("multimandant/stations/mandant")) {
        TMandant read{.manIdx = GetAttributeInteger(node, "mandantid", -1),
                      .sxID = ToAnsi(GetChildValue("sxid", node)),
                      .hostName = GetChildValue("hostname", node),
                      .outboundIP = GetChildValue("outboundip", node)};
        if (const XmlNode info = node.Child("StationInformation"))
            read.stationInfo.emplace().FromXML(info, XmlNaming::Plain);
        if (read.manIdx == 0)
            items_.front().Assign(read);
        else if (read.manIdx > 0 && seen.insert(read.sxID).second)
            items_.push_back(std::move(read));
    }
}

void TMandantManager::ConvertLegacyFile(const Path& file, const AnsiString& defaultId) {
    constexpr std::size_t kHeaderSize = 8;
    constexpr std::size_t kRecordSize = 4 + TSxID::kWidth;
    const Bytes data = ReadFile(file);
    if (data.starts_with("MM01") && data.size() >= kHeaderSize) {
        const std::size_t count =
            std::min<std::size_t>(GetLittleEndian<std::uint32_t>(data, 4), (data.size() - kHeaderSize) / kRecordSize);
        for (std::size_t i = 0; i < count; ++i) {
            const BytesView record = BytesView(data).substr(kHeaderSize + i * kRecordSize, kRecordSize);
            if (const int number = static_cast<int>(GetLittleEndian<std::uint32_t>(record, 0)); number > 0)
                items_.push_back({.manIdx = number, .sxID = AnsiString(AsAnsi(record.substr(4)))});
        }
    }
    SaveLocked(defaultId);
    MoveFileToFreeName(file, DirMan().Decode(kConvertedLegacyFile));
}

void TMandantManager::SaveListAsXML() {
    const AnsiString defaultId = GetDefaultID();
    const std::lock_guard lock(mutex_);
    SaveLocked(defaultId);
}

void TMandantManager::SaveLocked(const AnsiString& defaultId) {
    DeleteMarkedLocked();
    XmlDocument document;
    const XmlNode root = document.CreateRoot("multimandant");
    root.SetAttribute("version", "1.0");
    const XmlNode stations = root.AppendElement("stations");
    for (const TMandant& item : ItemsLocked(defaultId))
        Write(item, stations);
    const Path file = DirMan().Locate(kMandantFile);
    ForceDirectories(file.parent_path());
    SaveXMLFormatted(document, file);
}

TMandantManager& MandantManager() {
    return Service<TMandantManager>();
}

} // namespace qx5
