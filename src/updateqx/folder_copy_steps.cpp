/*
 * Copies the data of an older installation into the folders of this one, driven by a fixed list of
 * entries for each generation. An entry is a folder placeholder with a file name or a mask;
 * SourceOf, which each step supplies, places it in the old installation, and the folder manager
 * places it in the current one. Execute asks for the old folder, refuses the current data folder
 * and then takes the entries in turn, single files through CopyFile and masks through CopyGroup. A
 * file that cannot be copied is reported and marks the step as failed, but the remaining entries
 * are still tried.
 */
#include "updateqx/folder_copy_steps.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/text_match.h"

#include <array>
#include <filesystem>

namespace qx5 {
namespace {

// The array's size must follow the list: one entry too many does not compile, while one too few
// leaves an empty entry at the end that the loops would take for a file name. A "*" may stand only
// in the last part, as the folder before it is looked up as it is written.
constexpr std::array<std::string_view, 66> kV3Entries{
    "$DATA$\\EdiVDA.log",
    "$DATA$\\Lines.prf",
    "$DATA$\\Korvane.log",
    "$DATA$\\IncomingFiles.dat",
    "$DATA$\\ascx12.dat",
    "$DATA$\\Backup\\*",
    "$DATA$\\cs2\\*",
    "$DATA$\\edifact.dat",
    "$DATA$\\Engdat\\*",
    "$DATA$\\Engdat\\EngdatDB.xml",
    "$DATA$\\Engpart\\*",
    "$DATA$\\Engpart\\EngForw.prf",
    "$DATA$\\ff.dat",
    "$DATA$\\Jobs.dat",
    "$DATA$\\MsgList.dat",
    "$DATA$\\odette.num",
    "$DATA$\\OdPrefs.prf",
    "$DBASE$\\Abladestelle.dbf",
    "$DBASE$\\Backup\\*",
    "$DBASE$\\Batches.dbf",
    "$DBASE$\\Batches.dbt",
    "$DBASE$\\BtPartner.dbf",
    "$DBASE$\\BtPartner.dbt",
    "$DBASE$\\dbdef.dat",
    "$DBASE$\\EmptyML.dbf",
    "$DBASE$\\FrachtF.dbf",
    "$DBASE$\\KdAdressen.dbf",
    "$DBASE$\\Lagerort.dbf",
    "$DBASE$\\MessageLog.dbf",
    "$DBASE$\\Messages.dat",
    "$DBASE$\\Packmittel.dbf",
    "$DBASE$\\Partner.dbf",
    "$DBASE$\\Partner.dbt",
    "$DBASE$\\RemoteUsers.xml",
    "$DBASE$\\SachnrKunde.dbf",
    "$DBASE$\\SecurityDB.dbf",
    "$DICT$\\Edifact.S3",
    "$DICT$\\VDASatz.cds",
    "$DICT$\\Codelists.*",
    "$EDI$\\*.prn",
    "$EDI$\\User.cds",
    "$LOG$\\action.log",
    "$LOG$\\Debug.log",
    "$LOG$\\DebugISDN.txt",
    "$LOG$\\DebugTCPIP.txt",
    "$LOG$\\DebugTLS.txt",
    "$LOG$\\Edi.log",
    "$LOG$\\EMail-Protocol.txt",
    "$LOG$\\Failed.txt",
    "$LOG$\\ONLINE.TXT",
    "$LOG$\\Prot_aus.txt",
    "$LOG$\\Prot_ein.txt",
    "$LOG$\\Prot_in.txt",
    "$LOG$\\Prot_out.txt",
    "$LOG$\\Protokoll.txt",
    "$MSGS$\\*.cnv",
    "$MSGS$\\*.msg",
    "$MSGS$\\*.mss",
    "$MSGS$\\Filter\\*.flt",
    "$PREF$\\afil.dat",
    "$PREF$\\ConvRule.dat",
    "$PREF$\\Groups.txt",
    "$PREF$\\Mail.ini",
    "$PREF$\\Odette.ini",
    "$PREF$\\polling.dat",
    "$PREF$\\VDA.prf",
};

// A list of its own rather than an addition to the one above: a file that both generations have
// must be named in both.
constexpr std::array<std::string_view, 62> kV4Entries{
    "$DATA$\\ascx12.dat",
    "$DATA$\\Backup\\*",
    "$DATA$\\certificates\\*.cer",
    "$DATA$\\cs2\\*",
    "$DATA$\\edifact.dat",
    "$DATA$\\Engdat\\*",
    "$DATA$\\Engdat\\EngdatDB.xml",
    "$DATA$\\Engpart\\*",
    "$DATA$\\Engpart\\EngForw.prf",
    "$DATA$\\ff.dat",
    "$DATA$\\IncomingFiles.dat",
    "$DATA$\\Jobs.dat",
    "$DATA$\\MsgList.dat",
    "$DATA$\\MsgList2.dat",
    "$DATA$\\odette.num",
    "$DATA$\\OdPrefs.prf",
    "$DATA$\\OdStat.dat",
    "$DATA$\\standard.p7b",
    "$DATA$\\xml.dat",
    "$DBASE$\\Abladestelle.dbf",
    "$DBASE$\\Backup\\*",
    "$DBASE$\\Batches.dbf",
    "$DBASE$\\Batches.dbt",
    "$DBASE$\\BtPartner.dbf",
    "$DBASE$\\BtPartner.dbt",
    "$DBASE$\\dbdef.dat",
    "$DBASE$\\FrachtF.dbf",
    "$DBASE$\\KdAdressen.dbf",
    "$DBASE$\\Lagerort.dbf",
    "$DBASE$\\MessageLog.dbf",
    "$DBASE$\\Messages.dat",
    "$DBASE$\\Packmittel.dbf",
    "$DBASE$\\Partner.dbf",
    "$DBASE$\\Partner.dbt",
    "$DBASE$\\RemoteUsers.xml",
    "$DBASE$\\SachnrKunde.dbf",
    "$DBASE$\\SecurityDB.dbf",
    "$DICT$\\Codelists.*",
    "$DICT$\\Edifact.S3",
    "$DICT$\\Edifact.S4",
    "$DICT$\\VDASatz.cds",
    "$EDI$\\*.prn",
    "$EDI$\\Increments.dat",
    "$EDI$\\User.cds",
    "$LOG$\\action.log",
    "$LOG$\\DebugISDN.txt",
    "$LOG$\\DebugTCPIP.txt",
    "$LOG$\\DebugTLS.txt",
    "$LOG$\\EMail-Protocol.txt",
    "$LOG$\\QX-Protocol.txt",
    "$LOG$\\QX-Protocol-Window.txt",
    "$MSGS$\\*.cnv",
    "$MSGS$\\*.msg",
    "$MSGS$\\*.mss",
    "$MSGS$\\Filter\\*.flt",
    "$PREF$\\afil.dat",
    "$PREF$\\ConvRule.dat",
    "$PREF$\\Groups.txt",
    "$PREF$\\Mail.ini",
    "$PREF$\\Odette.ini",
    "$PREF$\\polling.dat",
    "$PREF$\\VDA.prf",
};

// For "$MSGS$\\Filter\\*.flt" this gives "*.flt"; an entry that ends in a backslash gives an empty
// text, which the callers turn into "*".
std::string LastPart(std::string_view entry) {
    const auto cut = entry.find_last_of('\\');
    return std::string(cut == std::string_view::npos ? entry : entry.substr(cut + 1));
}

// Compares what the paths lead to, not their spelling, so a link to a file counts as that file. An
// error gives false: a target that does not exist yet is never the same file.
bool SameFile(const Path& a, const Path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// CopyFile and CopyGroup call this outside any handler of their own, so an exception that leaves
// it also leaves Execute and ends the step.
void MakeFolder(const Path& folder) {
    try {
        ForceDirectories(folder);
    } catch (const std::exception&) {
        SysWatch().RaiseError(Format(TrUpdater("Error creating folder \"%s\"."), folder));
    }
}

/// Whether the folder holds anything for the mask: with "*" a subfolder counts too.
bool AnyEntryMatches(const Path& folder, std::string_view mask) {
    // Callers pass an empty path when the old installation lacks the folder; that means no match
    // and must not reach the listing.
    if (folder.empty())
        return false;
    return !ListFolder(folder, mask, {.files = true, .folders = mask == "*"}).empty();
}

} // namespace

// Gives one text for each failure instead of stopping at the first: if one of three files is
// locked, the other two are copied and the result has one line.
std::vector<std::string> CopyMatchingTree(const Path& source, const Path& destination, std::string_view mask,
                                          bool overwrite) {
    std::vector<std::string> failures;
    // This and the listing stand outside the try. For the outermost folder an error goes to the
    // caller; for a subfolder the level above catches it and records it as one failure.
    ForceDirectories(destination);
    for (const FileInfo& entry : ListFolder(source, mask, {.files = true, .folders = mask == "*"})) {
        const Path from = source / entry.name;
        const Path to = destination / entry.name;
        try {
            // Folders are listed only for the mask "*", so "*" takes the whole tree below, while
            // "*.cnv" or "Codelists.*" takes files of this one folder.
            if (entry.isFolder) {
                for (std::string& failure : CopyMatchingTree(from, to, "*", overwrite))
                    failures.push_back(std::move(failure));
            } else if (SameFile(from, to)) {
                // Tested before either way of copying, so that no file is ever written onto
                // itself.
                failures.push_back(Format("%s: %s", from, TrUpdater("source and target are the same file")));
            } else if (overwrite) {
                CopyFileReplacing(from, to);
            } else {
                (void)CopyFileNoReplace(from, to);
            }
        } catch (const std::exception& error) {
            failures.push_back(Format("%s: %s", from, error.what()));
        }
    }
    return failures;
}

/// Copying the current data onto itself would gain nothing and may lose files half-copied onto themselves.
std::optional<std::string> TFolderCopyStep::Refuse(const Path& chosen) {
    // As SameFile follows links, the current data folder is also recognised under another path.
    if (SameFile(chosen, DirMan().DataRoot()))
        return Format(TrUpdater("The folder \"%s\" is the current data folder: choose the folder of the older "
                                "installation."),
                      chosen);
    return std::nullopt;
}

// Looks entries up much as Execute does but copies nothing, and ends at the first hit.
bool TFolderCopyStep::HoldsAnyEntry(const Path& chosen) const {
    for (const std::string_view entry : entries_) {
        const Path source = SourceOf(entry, chosen);
        // What lies outside the old folder belongs to this installation.
        const Path inside = source.lexically_relative(chosen);
        // The relation is worked out from the text of the paths alone. With "/old" chosen,
        // "/old/data/Jobs.dat" gives "data/Jobs.dat" and counts, while "/new/Jobs.dat" gives
        // "../new/Jobs.dat" and is left out; an empty result means that no relation could be
        // formed.
        if (inside.empty() || *inside.begin() == "..")
            continue;
        if (entry.find('*') == std::string_view::npos) {
            if (FindCaseBlind(source))
                return true;
            continue;
        }
        std::string mask = LastPart(entry);
        if (mask.empty())
            mask = "*";
        if (AnyEntryMatches(FindCaseBlind(source.parent_path()).value_or(Path()), mask))
            return true;
    }
    return false;
}

void TFolderCopyStep::Execute() {
    // Both results are cleared first, so that a second run does not inherit those of the one
    // before.
    cancelled_ = false;
    failed_ = false;
    const auto operation = SysWatch().BeginOperation("COPYFILES");
    const auto chosen = AskFolder(texts_.missingHandler);
    if (!chosen) {
        cancelled_ = true;
        SysWatch().Warning(TrUpdater(texts_.cancelled));
        return;
    }
    const Path base(*chosen);
    // Must come before the loop, as the first copy would already write into the current data.
    if (const auto refusal = Refuse(base)) {
        SysWatch().Error(*refusal);
        failed_ = true;
        return;
    }
    for (const std::string_view entry : entries_) {
        const Path source = SourceOf(entry, base);
        const Path destination = DirMan().Decode(entry);
        if (entry.find('*') == std::string_view::npos) {
            // An entry that the old installation lacks is no error: it is skipped without a
            // message. The copy reads from the path that was found, not from the one the entry
            // spells.
            if (const auto found = FindCaseBlind(source))
                CopyFile(*found, destination);
            continue;
        }
        std::string mask = LastPart(entry);
        if (mask.empty())
            mask = "*";
        const Path sourceFolder = FindCaseBlind(source.parent_path()).value_or(Path());
        // CopyGroup makes its target folder before it copies and reports success when nothing
        // failed. Without this test an unmatched mask would leave an empty folder and a message
        // about files that were never there.
        if (AnyEntryMatches(sourceFolder, mask))
            CopyGroup(sourceFolder, destination.parent_path(), mask);
    }
}

void TFolderCopyStep::CopyFile(const Path& source, const Path& destination) {
    // The folder is made for the resolved path, not the decoded one, so that it is the folder the
    // file then goes to.
    const Path target = ResolveCaseBlind(destination);
    MakeFolder(target.parent_path());
    try {
        // Thrown inside the try so that this case is logged and marks the step as failed like any
        // other copy error.
        if (SameFile(source, target))
            throw Exception(TrUpdater("source and target are the same file"));
        CopyFileReplacing(source, target);
        SysWatch().Status(Format(TrUpdater("File \"%s\" copied to \"%s\"."), source, target.parent_path()));
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrUpdater("Error copying file \"%s\". Error: %s"), source, error.what()));
        failed_ = true;
    }
}

void TFolderCopyStep::CopyGroup(const Path& sourceFolder, const Path& destinationFolder, std::string_view mask) {
    const Path target = ResolveCaseBlind(destinationFolder);
    MakeFolder(target);
    // Files already in the target are overwritten, so the older installation's version wins.
    const std::vector<std::string> failures = CopyMatchingTree(sourceFolder, target, mask, true);
    if (failures.empty()) {
        SysWatch().Status(
            Format(TrUpdater("Files matching \"%s\" copied from \"%s\" to \"%s\"."), mask, sourceFolder, target));
        return;
    }
    // Files that did copy stay in place, but the success message is left out as soon as one
    // failed.
    for (const std::string& failure : failures)
        SysWatch().Error(Format(TrUpdater("Error copying files matching %s from folder \"%s\". Error: %s"), mask,
                                sourceFolder, failure));
    failed_ = true;
}

// The cancel text is only marked for translation here; Execute translates it when it shows the
// warning.
TCopyFilesToAppData::TCopyFilesToAppData()
    : TFolderCopyStep(kV3Entries, {"TCopyFilesToAppData requires assigned OnQueryParams!",
                                   TrUpdaterNoop("Copying Halden QX files cancelled.")}) {}

Path TCopyFilesToAppData::SourceOf(std::string_view entry, const Path& chosen) const {
    // The chosen folder is passed along here, while Execute decodes the destination from the entry
    // alone; that is what tells old and new place apart.
    return DirMan().Decode(entry, chosen);
}

TCopyV4ToV5::TCopyV4ToV5()
    : TFolderCopyStep(kV4Entries, {"TCopyFilesV4 requires assigned OnQueryParams!",
                                   TrUpdaterNoop("Copying Radudu RE files cancelled.")}) {}

/// The old data root had today's layout below it.
Path TCopyV4ToV5::SourceOf(std::string_view entry, const Path& chosen) const {
    // Takes today's place of the entry and moves it below the chosen folder: with a data root of
    // "/qx", an entry that decodes to "/qx/log/action.log" becomes "log/action.log" below the old
    // root.
    const Path destination = DirMan().Decode(entry);
    const Path relative = destination.lexically_relative(DirMan().DataRoot());
    // What lies outside today's data root has no place below the old one, so its current path is
    // returned unchanged.
    if (relative.empty() || *relative.begin() == "..")
        return destination;
    return chosen / relative;
}

} // namespace qx5
