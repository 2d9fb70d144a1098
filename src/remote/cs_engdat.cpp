/*
 * Gives a remote client the ENGDAT settings of a partner and turns its uploaded files into a
 * queued ENGDAT package. `EngdatSettings` sends the settings as text, and `EngdatJob` takes such a
 * text back with one entry for each file. `EngpartJob` instead takes file names, chosen numbers
 * and fixed-size descriptions. Both jobs first call `TakeUpload`, which ends the upload and checks
 * the caller under the lock, and build their document after the lock is released.
 */
#include "remote/cs_engdat.h"

#include "common/oplog/sys_watch.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/engdat_send.h"
#include "engdat/engdat_set_sending.h"
#include "engdat/engpart/engpart_edit.h"
#include "engdat/engpart_selection.h"
#include "engdat/register_engdat.h"
#include "foundation/text.h"
#include "partners/oftp_partner_read.h"
#include "platform/ansi_string.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// A file description of function 112: each member of `TEngFileDescription` in 256 bytes, a length byte first.
constexpr std::size_t kDescriptionField = 256;
// `DescriptionAt` numbers the fields from 1, so the value of the last one, `DDate`, is also their
// count.
constexpr std::size_t kDescriptionFields = static_cast<std::size_t>(EngFileInfo::DDate);
constexpr std::size_t kDescriptionRecord = kDescriptionField * kDescriptionFields;

/// The parts of an ENGDAT settings text of 120 and 121, before the file descriptions.
enum class SettingsPart { KeyCode, Enhanced, Sender, Receiver, FirstFile };

// Writing in `EngdatSettings` and reading in `EngdatJob` share this style; a change to one side
// alone would break the exchange.
constexpr CommaTextStyle kSettingsStyle{.delimiter = '|', .strict = true};

// The text is ANSI on the wire and UTF-8 in here; `EngdatSettings` converts the other way for its
// answer.
std::string Text(const WireMessage& message) {
    return ToUtf8(AsAnsi(message.text));
}

// Reads record `index`, counted from 0. The data must hold at least `index + 1` whole records;
// `EngpartJob` checks that before the first call.
TEngFileDescription DescriptionAt(const Bytes& data, std::size_t index) {
    TEngFileDescription description;
    const std::size_t record = index * kDescriptionRecord;
    for (std::size_t field = 0; field < kDescriptionFields; ++field) {
        const std::size_t at = record + field * kDescriptionField;
        // The second field of record 0 starts at byte 256; if that byte is 5, its text is bytes
        // 257 to 261. Where `char` is signed, a length of 200 would be negative without the cast
        // and end up as 255. At most 255 bytes are taken, so a field never runs into the next.
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(data[at]), kDescriptionField - 1);
        description.Set(static_cast<EngFileInfo>(field + 1),
                        ToUtf8(AsAnsi(std::string_view(data).substr(at + 1, length))));
    }
    return description;
}

/// The names of files of the upload folder: bare names of regular files only, each once.
bool AreUploadedFiles(const std::vector<std::string>& names, const Path& folder) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The name is checked before it is joined to the folder and looked up on disk. A repeated
        // name is found among the earlier ones: in a, b, a the third is met at place 0, and the
        // whole list is refused.
        if (!IsSafeFileName(names[i]) || !std::filesystem::is_regular_file(folder / names[i]) ||
            std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
                names.begin() + static_cast<std::ptrdiff_t>(i))
            return false;
    }
    // An empty list is refused too, as there would be nothing to send.
    return !names.empty();
}

std::optional<TEngDatVersion> SendingVersion(std::int64_t number) {
    // The number comes from the client and is cast only once it is known to lie between the two
    // versions.
    if (number < static_cast<int>(TEngDatVersion::V1Type) || number > static_cast<int>(TEngDatVersion::V3Type))
        return std::nullopt;
    return static_cast<TEngDatVersion>(number);
}

void Queue(XmlDocument document, const CSUploads::Upload& upload, const std::vector<std::string>& names,
           const std::string& user) {
    QueueEngdatFromFolder(std::move(document), upload.temp, names, CSUserJobs::MarkOf(user));
}

} // namespace

std::optional<CSEngdatFunctions::EngdatUpload> CSEngdatFunctions::TakeUpload(const RemoteCall& call) {
    const auto lock = callers_.Lock();
    const CSClient* client = callers_.Caller(call);
    if (!client)
        return std::nullopt;
    // The upload is over whatever comes of it.
    std::optional<CSUploads::Upload> upload = callers_.Uploads().Take(client->user);
    if (!upload)
        return std::nullopt;
    // The user may have lost the partner since the upload began.
    const std::optional<TPartnerInfo> partner = client->VisiblePartner(upload->partner);
    // The key code is compared as well, so another partner that now bears the same name does not
    // pass for the one the upload was begun for.
    if (!partner || partner->keyCode != upload->keyCode)
        return std::nullopt;
    // The user's name is copied out because `client` may not be used once the lock is released.
    return EngdatUpload{.user = client->user, .upload = std::move(*upload)};
}

bool CSEngdatFunctions::EngdatSettings(RemoteCall& call) {
    const std::optional<TPartnerInfo> partner = callers_.VisiblePartner(call.connection.User(), Text(call.message));
    // `VisiblePartner` takes the lock itself, so it must not be held here. A partner the user may
    // not see is answered like one that does not exist.
    if (!partner)
        return false;
    TOFTPPartnerRead read;
    TEngdatManager* manager = EngDatManager();
    call.message.ClearParts();
    if (!manager || !read.SetPartner(partner->keyCode) || !SendsEngdat(read)) {
        // Integer 1 otherwise carries the version; 0 there tells the client that no ENGDAT goes to
        // this partner. That is a valid answer, hence true.
        call.message.SetInteger(1, 0);
        return true;
    }
    const TEngDatVersion version = getEngDatVersionType(read.GetFlagField(PartnerFlag::EngDatVersion));
    TEngDatSetSending set(std::make_shared<XmlDocument>(manager->GetXMLData(partner->keyCode, true, version)),
                          partner->keyCode, version);
    // The order has to follow `SettingsPart`, by which `EngdatJob` picks the parts out again. The
    // last one is the text of file entry 1.
    const std::vector<std::string> parts{partner->keyCode, set.Enhanced().GetAsString(), set.SDE().GetAsString(),
                                         set.RDE().GetAsString(), set.GetEFC(1).GetAsString()};
    call.message.SetInteger(1, static_cast<int>(version));
    call.message.text = std::string(AsBytes(ToAnsi(ToCommaText(parts, kSettingsStyle))));
    return true;
}

bool CSEngdatFunctions::EngdatJob(RemoteCall& call) {
    const std::vector<std::string> parts = ParseCommaText(Text(call.message), kSettingsStyle);
    const std::string keyCode = parts.empty() ? std::string() : parts.front();
    // Taken before the other checks, so the upload is used up even when the settings turn out to
    // be wrong, and the client has to upload again.
    const std::optional<EngdatUpload> taken = TakeUpload(call);
    const std::optional<TEngDatVersion> version = SendingVersion(call.message.Integer(1));
    const std::int64_t count = call.message.Integer(2);
    const auto first = static_cast<std::size_t>(SettingsPart::FirstFile);
    TEngdatManager* manager = EngDatManager();
    // Four parts come before the files, so a count of 2 needs exactly 6 parts. `count < 1` is
    // tested first, which keeps a negative count out of the cast, and the exact size makes the
    // indexing below valid.
    if (!taken || taken->upload.keyCode != keyCode || !version || !manager || count < 1 ||
        parts.size() != first + static_cast<std::size_t>(count))
        return false;
    try {
        TOFTPPartnerRead partner;
        if (!partner.SetPartner(keyCode))
            return false;
        auto document = std::make_shared<XmlDocument>(manager->GetXMLData(keyCode, false, *version));
        TEngDatSetSending set(document, keyCode, *version);
        set.Enhanced().SetAsString(parts[static_cast<std::size_t>(SettingsPart::Enhanced)]);
        set.SDE().SetAsString(parts[static_cast<std::size_t>(SettingsPart::Sender)]);
        set.RDE().SetAsString(parts[static_cast<std::size_t>(SettingsPart::Receiver)]);
        std::vector<std::string> names;
        for (std::size_t i = first; i < parts.size(); ++i) {
            // File entries start at 2: part 4 goes to entry 2, part 5 to entry 3.
            TEngdatFile& file = set.GetEFC(static_cast<int>(i - first) + 2);
            file.SetAsString(parts[i]);
            names.push_back(file.GetField(0)); // the original name: the file's name in the upload
        }
        // The names come out of the client's settings text, so they are held against the upload
        // folder before anything is queued.
        if (!AreUploadedFiles(names, taken->upload.temp))
            return false;
        GenerateDefaultExtInfo(*document, partner);
        // `set` works on this same document, so it must not be used after the move.
        Queue(std::move(*document), taken->upload, names, taken->user);
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("The ENGDAT package of %s could not be built: %s"), taken->user, error.what()));
    }
    // Reached after a queued job as well: every path returns false, so the result does not tell
    // whether a package was queued.
    return false;
}

bool CSEngdatFunctions::EngpartJob(RemoteCall& call) {
    const std::vector<std::string> lines = SplitLines(Text(call.message));
    const std::optional<EngdatUpload> taken = TakeUpload(call);
    // The first line must be exactly the name of the partner the upload was begun for; the lines
    // after it are the file names.
    if (!taken || lines.empty() || lines.front() != taken->upload.partner)
        return false;
    const std::vector<std::string> names(lines.begin() + 1, lines.end());
    // Package names are no data files, and a description is needed for every file.
    if (!AreUploadedFiles(names, taken->upload.temp) ||
        std::ranges::any_of(names, [](const std::string& name) { return IsEngdatPackageName(name); }) ||
        call.message.data.size() < names.size() * kDescriptionRecord)
        return false;
    try {
        TOFTPPartnerRead partner;
        if (!partner.SetPartner(taken->upload.keyCode))
            return false;
        std::vector<Path> files;
        for (const std::string& name : names)
            files.push_back(taken->upload.temp / name);
        TEngpartSelection selection;
        selection.Start(engpart::OwnProfilePath(), engpart::PartnerProfilePath(taken->upload.keyCode), files);
        const auto number = [&](std::size_t index) { return static_cast<int>(call.message.Integer(index)); };
        // Integers 1 to 4 of the message carry the client's choice. Numbers that match nothing are
        // logged for the operator and end the job, with the upload already used up.
        if (!selection.ChooseByNumbers(number(1), number(2), number(3), number(4))) {
            SysWatch().Error(Format(Tr("The departments and end receivers that %s chose for partner %s are unknown."),
                                    taken->user, taken->upload.partner));
            return false;
        }
        // Description i belongs to name i, so this relies on the selection keeping the files in
        // the order in which they were passed to `Start`.
        for (std::size_t i = 0; i < names.size(); ++i)
            selection.Files()[i].description = DescriptionAt(call.message.data, i);
        // Without a document nothing is queued.
        if (std::optional<XmlDocument> document = selection.BuildDocumentAsDescribed(partner, selection.FileCode()))
            Queue(std::move(*document), taken->upload, names, taken->user);
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("The ENGDAT package of %s could not be built: %s"), taken->user, error.what()));
    }
    return false;
}

} // namespace qx5
