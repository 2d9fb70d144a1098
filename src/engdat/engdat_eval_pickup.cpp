/*
 * Picks the ENGDAT messages out of a connection's received file names and handles each package by
 * kind. An ENGPART sheet is copied to a file per partner; another package goes to the sorting
 * rules, which have it unpacked or moved. The engine module starts this through
 * `PostProcFinished`, which stores the resulting entries in the list and then hands them to the
 * listeners. A failed copy or sort is logged and the package still gets its entry, so the
 * remaining names are handled as well.
 */
#include "engdat/engdat_eval_pickup.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "engdat/engdat_eval.h"
#include "engdat/engpart/engpart_incoming_list.h"
#include "foundation/numbers.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

#include <filesystem>

namespace qx5 {
namespace {

constexpr std::size_t kPackageNameLength = 26;
constexpr std::size_t kMostPartnerID = 20;

void WriteText(const Path& file, const std::vector<std::string>& lines) {
    // The text is written to a `DurableFile` and committed after the last line, so an exception on
    // the way leaves no partial file under this name.
    DurableFile output(file);
    for (const std::string& line : lines)
        output.Write(Bytes(line + "\n"));
    output.Commit();
}

/// Data that does not decompress is in the log already; the file then counts as not extracted.
bool ExtractLogged(TEngdatEval& eval, int index, const Path& folder) {
    // Any other exception leaves `Unpack` as well, ends the work on this package and is logged by
    // `SortEngdatPackage`.
    try {
        return eval.ExtractFile(index, folder, true);
    } catch (const EDecompressionFailed&) {
        return false;
    }
}

void Unpack(TEngdatEval& eval, const Path& folder) {
    ForceDirectories(folder);
    WriteText(folder / (eval.FileName() + ".txt"), eval.GetENGDATText());
    // Both events are set before the loop because `ExtractFile` may ask them. Nobody is there to
    // answer, so a taken name gets a number and tar archives are unpacked without a question.
    eval.SetOnGetExtractFileName(
        [](const Path&, const Path& target) -> std::optional<Path> { return FreeExtractName(target); });
    eval.SetOnExtractTarFile([] { return TEngdatEval::TarChoice{.unTar = true, .silent = true}; });
    for (int index = 0; index < eval.FileCount(); ++index)
        if (!ExtractLogged(eval, index, folder))
            SysWatch().Warning(Format(Tr("File %d of the ENGDAT package \"%s\" was not extracted to \"%s\"."),
                                      index + 1, eval.FileName(), folder.native()));
    // The extracted files last before the package moves on.
    eval.SyncExtracted();
}

// The message and its companions move one by one. A companion that the name counts but that never
// arrived is skipped, and a name already taken in the folder does not stop the move.
void Move(const TEngdatEval& eval, const Path& folder) {
    ForceDirectories(folder);
    std::vector<std::string> names{eval.FileName()};
    for (std::string& name : EngdatCompanionNames(eval.FileName(), eval.Version() == TEngDatMsgVersion::engdatV3))
        names.push_back(std::move(name));
    for (const std::string& name : names)
        if (const Path source = eval.Folder() / name; FileExists(source))
            MoveFileToFreeName(source, folder / name);
}

// The setting is a plain number; one that matches no case gives an empty name to search for.
std::string SortingName(TEngdatEval& eval, std::int32_t searchType) {
    switch (static_cast<TEngForwardSearch>(searchType)) {
    case TEngForwardSearch::ForwardingAddress: return eval.RoutingCode();
    case TEngForwardSearch::ReplyAddress: return eval.ReverseRouting();
    case TEngForwardSearch::DeptSender: return eval.DeptSender();
    case TEngForwardSearch::DeptReceiver: return eval.DeptReceiver();
    case TEngForwardSearch::EngdatFileName: return eval.FileRoutingCode();
    }
    return {};
}

} // namespace

Path FreeExtractName(const Path& wanted) {
    if (!FileExists(wanted))
        return wanted;
    // Just the last extension is split off: if "a.tar.gz" is taken, the first candidate is
    // "a.tar(1).gz".
    const std::string stem = wanted.stem().native();
    const std::string extension = wanted.extension().native();
    for (int number = 1;; ++number)
        if (const Path candidate = wanted.parent_path() / Format("%s(%d)%s", stem, number, extension);
            !FileExists(candidate))
            return candidate;
}

// The comparison is case-sensitive. Version 3 numbers its files with four digits, but its message
// ends in "0001" and so passes the same test; companions end in "002" and higher and do not.
bool IsEngdatPackageStart(std::string_view name) {
    return name.size() == kPackageNameLength && name.starts_with("ENG") && name.ends_with("001");
}

std::vector<std::string> EngdatCompanionNames(std::string_view messageName, bool version3) {
    if (messageName.size() != kPackageNameLength)
        return {};
    const std::size_t digits = version3 ? 4 : 3;
    // The name ends in the file count followed by the file's own number. With three digits the
    // count starts at offset 26 - 6 = 20, with four at 26 - 8 = 18. A name ending in "003001"
    // therefore gives the companions ending in "003002" and "003003"; a count of 1 gives none.
    const std::size_t countAt = kPackageNameLength - 2 * digits;
    const std::optional<int> count = TryStrToInt(std::string(messageName.substr(countAt, digits)));
    std::vector<std::string> names;
    if (!count)
        return names;
    const std::string prefix(messageName.substr(0, kPackageNameLength - digits));
    // Numbering starts at 2 because the message itself is number 1. A count of three decimal
    // digits is at most 999, so the zero padding cannot get a negative length.
    for (int number = 2; number <= *count; ++number) {
        const std::string text = std::to_string(number);
        names.push_back(prefix + std::string(digits - text.size(), '0') + text);
    }
    return names;
}

bool SortEngdatPackage(const Path& message, TEngForward& forward) {
    try {
        TEngdatEval eval(message);
        // The name has to be set first: `NameFound` and `Path` are then asked about the rule that
        // it matched.
        forward.SetName(SortingName(eval, forward.Settings().searchType));
        if (!forward.NameFound())
            return false;
        const Path folder(forward.Path());
        if (forward.Settings().unpack)
            Unpack(eval, folder);
        else
            Move(eval, folder);
        // This also holds when single files could not be extracted, as `Unpack` just warns about
        // those.
        return true;
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("The ENGDAT package \"%s\" could not be sorted and stays where it is: %s"),
                                message.native(), error.what()));
        return false;
    }
}

std::vector<EngdatReceivedEntry> PickUpEngdatPackages(const std::vector<std::string>& receivedNames,
                                                      const ReceivedConnection& connection, TEngForward& forward) {
    std::vector<EngdatReceivedEntry> entries;
    for (const std::string& name : receivedNames) {
        if (!IsEngdatPackageStart(name))
            continue;
        EngdatReceivedEntry entry{.engdatName = connection.incomingFolder / name,
                                  .partnerName = connection.partnerName,
                                  .partnerID = connection.keyCode.substr(0, kMostPartnerID)};
        // The sheet test comes before sorting, so an ENGPART package stays in the incoming folder
        // even while sorting is on.
        if (const std::optional<Path> sheet = TEngdatEval::IsEngpartFile(entry.engdatName)) {
            entry.isEngpart = true;
            entry.engpartName = *sheet;
            try {
                // There is one file per partner ID, so a newer sheet takes the place of the
                // partner's earlier one.
                const Path copy = DirMan().Decode("$DATA$\\Engpart\\") / (entry.partnerID + ".txt");
                ForceDirectories(copy.parent_path());
                CopyFileReplacing(*sheet, copy);
            } catch (const std::exception& error) {
                SysWatch().Error(Format(Tr("The ENGPART sheet \"%s\" could not be kept for partner %s: %s"),
                                        sheet->native(), entry.partnerID, error.what()));
            }
        } else if (forward.Settings().active) {
            // The result is not needed: the entry is listed either way, and it keeps the incoming
            // path even after the package was moved.
            SortEngdatPackage(entry.engdatName, forward);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The callbacks hold `this`, so the object must stay at its address until the destructor releases
// the module.
EngdatPickUp::EngdatPickUp() : active_(Settings().Get(kEngpartSearch)) {
    module_ = OdetteInterface().RegisterModule(
        {.name = "Engpart",
         .OnPostProcFinished = [this](const TFileInfoList& files) { PostProcFinished(files); },
         .OnOptionsChange = [this] { active_ = Settings().Get(kEngpartSearch); }});
}

EngdatPickUp::~EngdatPickUp() {
    module_.ReleaseModule();
}

// A listener stays registered as long as this object lives, so whatever it captures must live as
// long.
void EngdatPickUp::OnPickedUp(std::function<void(const std::vector<EngdatReceivedEntry>&)> listener) {
    listeners_.push_back(std::move(listener));
}

void EngdatPickUp::KeepInList(const std::vector<EngdatReceivedEntry>& entries) {
    engpart::EngpartIncomingList list;
    // Loading has its own handler so that an unreadable list does not keep the new entries from
    // being saved.
    try {
        list.LoadList();
    } catch (const engpart::EEngpartListError& error) {
        // Kept aside by the list; the new entries start a new one.
        SysWatch().Error(error.what());
    }
    try {
        for (const EngdatReceivedEntry& entry : entries)
            list.AppendLine({.isEngpart = entry.isEngpart,
                             .engdatName = ToAnsi(entry.engdatName.native()),
                             .engpartName = ToAnsi(entry.engpartName.native()),
                             .partnerName = ToAnsi(entry.partnerName),
                             .partnerID = ToAnsi(entry.partnerID)});
        list.SaveList();
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("The received ENGDAT packages could not be listed: %s"), error.what()));
    }
}

void EngdatPickUp::PostProcFinished(const TFileInfoList& files) {
    if (!active_ || files.empty())
        return;
    std::vector<std::string> names;
    for (const TFileInfo& file : files)
        names.push_back(file.name);
    const TOdetteInterface& events = OdetteInterface();
    const std::vector<EngdatReceivedEntry> entries =
        PickUpEngdatPackages(names, {events.GetDirectoryIn(), events.GetPartnerBez(), events.GetKeyCode()}, forward_);
    if (entries.empty())
        return;
    // The list is saved before the listeners run, so a window that reloads it finds the new
    // entries. If saving fails, that is logged and the listeners are still called.
    KeepInList(entries);
    for (const auto& listener : listeners_)
        listener(entries);
}

} // namespace qx5
