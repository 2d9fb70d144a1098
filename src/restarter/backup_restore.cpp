#include "restarter/backup_restore.h"

#include "packages/install_batch.h"
#include "platform/archive/zip_reader.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>
#include <array>
#include <set>

namespace qx5 {
namespace {

namespace fs = std::filesystem;

// Files of the installation itself, which a backup may carry but a restore must not bring back.
constexpr std::array<std::string_view, 3> kNeverRestored = {"edi.sig", "edivda.log", "zazadiza.log"};

/// Where an entry goes below the data folder; none for a name that would leave it.
struct EntryPlace {
    enum class Kind { Inside, Drive, Unsafe } kind;
    Path relative;
    std::string drive;
};

EntryPlace PlaceOf(const ZipEntry& entry) {
    std::string name = entry.name;
    std::ranges::replace(name, '\\', '/');
    if (name.starts_with('/') || entry.symbolicLink)
        return {EntryPlace::Kind::Unsafe, {}, {}};
    Path relative;
    bool first = true;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        // Files from outside the data folder, kept below a folder named after their drive ("C:").
        if (first && part.find(':') != std::string::npos)
            return {EntryPlace::Kind::Drive, {}, part};
        if (part == "." || part == ".." || part.find(':') != std::string::npos)
            return {EntryPlace::Kind::Unsafe, {}, {}};
        relative /= part;
        first = false;
    }
    return {EntryPlace::Kind::Inside, relative, {}};
}

bool NeverRestored(const ZipEntry& entry) {
    const std::string name = AnsiLowerCase(entry.name);
    return std::ranges::find(kNeverRestored, name) != kNeverRestored.end();
}

bool IsReadOnly(const fs::file_status& status) {
    return fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

class Restore {
public:
    Restore(const Path& archive, Path dataFolder, const RestoreEvents& events)
        : zip_(archive), data_(std::move(dataFolder)), events_(events) {
        for (const ZipEntry& entry : zip_.Entries())
            total_ += entry.size;
    }

    int Run() {
        Report(0);
        for (const ZipEntry& entry : zip_.Entries())
            Take(entry);
        batch_.Apply();
        return restored_;
    }

private:
    void Take(const ZipEntry& entry) {
        if (NeverRestored(entry))
            return;
        const EntryPlace place = PlaceOf(entry);
        if (place.kind == EntryPlace::Kind::Drive) {
            if (drives_.insert(place.drive).second)
                Line(TrNoop("Skipping \"%s\": files from outside the data folder are not restored."), place.drive);
            return;
        }
        if (place.kind == EntryPlace::Kind::Unsafe) {
            Line(TrNoop("Skipping \"%s\": the name leads outside the data folder."), entry.name);
            return;
        }
        if (place.relative.empty())
            return;
        const Path target = data_ / place.relative;
        if (entry.directory) {
            Line(TrNoop("Restoring directory \"%s\""), entry.name);
            MakeFolder(target);
            ++restored_;
            return;
        }
        std::error_code error;
        const fs::file_status existing = fs::status(target, error);
        if (IsReadOnly(existing)) {
            Line(TrNoop("Target file \"%s\" is read only. Skipping file."), target.string());
            processed_ += entry.size;
            Report(0);
            return;
        }
        if (fs::is_directory(existing))
            throw Exception(Format(Tr("Cannot restore the file \"%s\": a folder of that name is in the way."), target));
        Line(TrNoop("Restoring file \"%s\""), entry.name);
        MakeFolder(target.parent_path());
        Write(entry, target, existing);
        ++restored_;
    }

    void Write(const ZipEntry& entry, const Path& target, const fs::file_status& existing) {
        const Path written = HiddenTempName(target.parent_path());
        {
            TFileStreamEx file(written, FileMode::CreateNew, FileRights::OwnerOnly);
            // Owned by the batch from here on, which removes it unless it goes in place.
            batch_.Add(written, target);
            zip_.Extract(entry, file, [this](std::uint64_t piece) { Report(piece); });
        }
        // A replaced file keeps its rights; a new one is the owner's only, as backups hold keys and passwords.
        if (fs::is_regular_file(existing)) {
            std::error_code error;
            fs::permissions(written, existing.permissions(), error);
        }
        SetFileTime(written, entry.modified);
    }

    void MakeFolder(const Path& folder) {
        if (folders_.insert(folder).second)
            ForceDirectories(folder);
    }

    void Line(const char* text, const std::string& name) const {
        if (events_.line)
            events_.line(Format(Tr(text), name));
    }

    void Report(std::uint64_t piece) {
        processed_ += piece;
        if (events_.progress)
            events_.progress(total_, processed_);
    }

    ZipReader zip_;
    Path data_;
    const RestoreEvents& events_;
    InstallBatch batch_;
    std::set<std::string> drives_;
    std::set<Path> folders_;
    std::uint64_t total_ = 0;
    std::uint64_t processed_ = 0;
    int restored_ = 0;
};

} // namespace

void SortBackups(std::vector<TUpdateItem>& items, BackupOrder order) {
    std::ranges::stable_sort(items, [order](const TUpdateItem& a, const TUpdateItem& b) {
        switch (order) {
        case BackupOrder::DateAscending: return a.date < b.date;
        case BackupOrder::DateDescending: return b.date < a.date;
        case BackupOrder::ReasonAscending: return a.reason < b.reason;
        case BackupOrder::ReasonDescending: return b.reason < a.reason;
        }
        return false;
    });
}

std::vector<TUpdateItem> ListAutomaticBackups(const Path& folder, BackupOrder order) {
    std::vector<TUpdateItem> items;
    for (const FileInfo& file : ListFolder(folder, "*.qx5abkp")) {
        if (file.isFolder)
            continue;
        try {
            const Path path = folder / file.name;
            items.push_back({path, ZipReader(path).Comment(), file.modified});
        } catch (const std::exception&) {
            // A damaged archive is no backup to offer.
        }
    }
    SortBackups(items, order);
    return items;
}

bool IsDataBackupFile(const Path& file) {
    return FileExists(file) && AnsiLowerCase(file.extension().string()) == ".qx5bkp";
}

int RestoreDataBackup(const Path& archive, const Path& dataFolder, const RestoreEvents& events) {
    return Restore(archive, dataFolder, events).Run();
}

} // namespace qx5
