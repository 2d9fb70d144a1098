#include "updateqx/halden_steps.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "edi/model/db_list.h"
#include "foundation/little_endian.h"
#include "foundation/numbers.h"
#include "platform/date_time.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qx5 {
namespace {

/// A message and, when known, why.
std::string Joined(const std::string& message, const std::string& why) {
    return why.empty() ? message : message + " " + why;
}

struct FolderCopy {
    std::string_view entry;
    std::string_view destination;
};

// Code lists are dictionaries and belong with the others.
constexpr FolderCopy kFolderCopies[] = {{"EngPart", "$DATA$"}, {"*.msg", "$MSGS$"},  {"*.mss", "$MSGS$"},
                                        {"*.cnv", "$MSGS$"},   {"Filter", "$MSGS$"}, {"CodeLists.*", "$DICT$"}};

constexpr std::string_view kSingleFiles[] = {
    "$DATA$\\Odette.num",      "$DATA$\\EdiVDA.log",    "$DATA$\\IncomingFiles.dat",
    "$DATA$\\MsgList.dat",     "$PREF$\\vda.prf",       "$PREF$\\convrule.dat",
    "$DBASE$\\dbdef.dat",      "$PREF$\\afil.dat",      "$DBASE$\\EmptyML.dbf",
    "$DBASE$\\MessageLog.dbf", "$DBASE$\\Messages.dat", "$DATA$\\Edifact.dat",
    "$DICT$\\VDASatz.cds",     "$EDI$\\User.cds",       "$LOG$\\Edi.log",
    "$LOG$\\Debug.log",
};

std::string NameOf(std::string_view storedPath) {
    const auto cut = storedPath.find_last_of('\\');
    return std::string(cut == std::string_view::npos ? storedPath : storedPath.substr(cut + 1));
}

void MakeFolder(const Path& folder) {
    try {
        ForceDirectories(folder);
    } catch (const std::exception&) {
        SysWatch().RaiseError(Format(TrUpdater("Error creating folder \"%s\"."), folder));
    }
}

/// Reads the fields of a binary option file front to back; a field that the data does not hold whole is refused.
class FieldReader {
public:
    explicit FieldReader(BytesView data) : data_(data) {}

    bool AtEnd() const { return at_ >= data_.size(); }
    std::size_t Position() const { return at_; }
    bool Complete() const { return complete_; }

    std::optional<bool> Boolean() {
        const auto bytes = Take(1);
        return bytes ? std::optional(bytes->front() == 1) : std::nullopt;
    }
    std::optional<std::int32_t> Integer() {
        const auto bytes = Take(4);
        return bytes ? std::optional(static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(*bytes, 0)))
                     : std::nullopt;
    }
    std::optional<double> Real() {
        const auto bytes = Take(8);
        return bytes ? std::optional(std::bit_cast<double>(GetLittleEndian<std::uint64_t>(*bytes, 0))) : std::nullopt;
    }
    /// A length byte and the characters, in a field of `size` bytes; a length beyond the field is cut to it.
    std::optional<AnsiString> ShortString(std::size_t size) {
        const auto bytes = Take(size);
        if (!bytes)
            return std::nullopt;
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes->front()), size - 1);
        return AnsiString(AsAnsi(bytes->substr(1, length)));
    }
    bool Skip(std::size_t size) { return Take(size).has_value(); }

private:
    std::optional<BytesView> Take(std::size_t size) {
        if (!complete_ || data_.size() - at_ < size) {
            complete_ = false;
            return std::nullopt;
        }
        const BytesView bytes = data_.substr(at_, size);
        at_ += size;
        return bytes;
    }

    BytesView data_;
    std::size_t at_ = 0;
    bool complete_ = true;
};

/// Writes each key as soon as it is read, so that a file that ends early leaves the keys read before it.
class OptionWriter {
public:
    OptionWriter(FieldReader& reader, TMyMemIniFile& ini) : reader_(reader), ini_(ini) {}

    bool Bool(AnsiView section, AnsiView key, bool negate = false) {
        const auto value = reader_.Boolean();
        if (value)
            ini_.WriteBool(section, key, *value != negate);
        return value.has_value();
    }
    bool Integer(AnsiView section, AnsiView key) {
        const auto value = reader_.Integer();
        if (value)
            ini_.WriteInteger(section, key, *value);
        return value.has_value();
    }
    bool String(AnsiView section, AnsiView key, std::size_t size) {
        const auto value = reader_.ShortString(size);
        if (value)
            ini_.WriteString(section, key, *value);
        return value.has_value();
    }
    void Real(AnsiView section, AnsiView key, double value) {
        ini_.WriteString(section, key, ToAnsi(FloatToStr(value)));
    }

private:
    FieldReader& reader_;
    TMyMemIniFile& ini_;
};

/// A time from a file: one that is no date at all counts as day 0.
DateTime TimeFrom(double serial) {
    constexpr double kLastDay = 2958465; // 9999-12-31
    return std::isfinite(serial) && std::abs(serial) <= kLastDay ? DateTime::FromSerial(serial) : DateTime();
}

bool ReadCallByCall(FieldReader& reader, TMyMemIniFile& ini) {
    for (int item = 1; item <= 5; ++item) {
        const auto name = reader.ShortString(41);
        const auto code = reader.ShortString(11);
        if (!name || !code)
            return false;
        ini.WriteString("ISDN", ToAnsi(Format("CallByCall_Item%d", item)), *name + ":" + *code);
    }
    return true;
}

/// The fields from offset 271 on, which only later versions wrote.
bool ReadLaterOptions(FieldReader& reader, TMyMemIniFile& ini) {
    OptionWriter write(reader, ini);
    if (!write.Bool("ExtCtrl", "VrenActive"))
        return false;
    const auto delay = reader.Real();
    if (!delay)
        return false;
    const DateTimeParts parts = TimeFrom(*delay).Parts();
    write.Real("ExtCtrl", "VrenSendDelayUnits", parts.minute * 60 + parts.second);
    if (!write.Bool("ExtCtrl", "ClientServerActive") || !write.Bool("ExtCtrl", "PingActive") ||
        !write.Bool("ExtCtrl", "ExtProtocolMultiFiles", true))
        return false;
    const auto tries = reader.Integer();
    if (!tries)
        return false;
    ini.WriteBool("ExtCtrl", "LimitedTries", *tries > 0);
    if (*tries > 0)
        ini.WriteInteger("ExtCtrl", "LimitedTriesValue", *tries);
    if (!reader.Skip(2) || !write.Bool("General", "EngDatAlwaysGZip") || !write.Bool("PostProcess", "ExecuteBatch") ||
        !write.String("PostProcess", "ProgramName", 256) || !write.String("PostProcess", "Parameter", 256) ||
        !write.Bool("General", "CheckArchive") || !write.Bool("ISDN", "ActivateV42") || !reader.Skip(1) ||
        !write.Bool("Backup", "DailyBackupActive"))
        return false;
    const auto backupTime = reader.Real();
    if (!backupTime)
        return false;
    const DateTime time = TimeFrom(*backupTime);
    write.Real("Backup", "BackUpTime", (DateTime() + time.TimeOfDay()).ToSerial());
    return write.String("Backup", "DestinationPath", 256) && write.Bool("General", "ForceCD");
}

} // namespace

bool TImport95Options::ImportOptions(BytesView data, TMyMemIniFile& ini) {
    FieldReader reader(data);
    OptionWriter write(reader, ini);
    const bool first = write.Bool("General", "UseCompression") && write.Bool("General", "UseRestart") &&
                       write.Bool("General", "DebugProtocol") && ReadCallByCall(reader, ini) &&
                       write.Integer("General", "TimeOut") && write.Bool("ExtCtrl", "AutostartActive") &&
                       write.Bool("ExtCtrl", "ExtendedProtocol") && write.Bool("General", "EngpartSearch") &&
                       write.Bool("ISDN", "CheckAllNumbers");
    if (!first)
        return false;
    // Older versions ended here.
    return reader.AtEnd() || ReadLaterOptions(reader, ini);
}

bool TImport95Options::ImportSounds(BytesView data, TMyMemIniFile& ini) {
    FieldReader reader(data);
    OptionWriter write(reader, ini);
    return write.Bool("Sounds", "Active") && reader.Skip(512) && write.String("Sounds", "BreakConn", 256) &&
           write.String("Sounds", "BreakTran", 256) && write.String("Sounds", "SuccTran", 256) &&
           write.String("Sounds", "SuccEngpart", 256);
}

void TImport95Options::Execute() {
    cancelled_ = false;
    failed_ = false;
    const auto chosen = AskFolder("TImport95Options requires assigned OnQueryParams!");
    if (!chosen) {
        cancelled_ = true;
        SysWatch().Warning(TrUpdater("Importing Halden options cancelled"));
        return;
    }
    DirMan().MakeFolder("$PREF$");
    TMyMemIniFile ini = TMyMemIniFile::Load(DirMan().Locate("$PREF$\\Odette.ini"));
    const Path old(*chosen);

    const auto options = FindCaseBlind(old / "Odette.opt");
    std::optional<Bytes> data;
    std::string why;
    if (options)
        try {
            data = ReadFile(*options);
        } catch (const std::exception& error) {
            why = error.what();
        }
    if (!data) {
        SysWatch().Error(Joined(TrUpdater("Error reading Halden options."), why));
    } else if (!ImportOptions(*data, ini)) {
        SysWatch().Error(TrUpdater("The Halden options file ends inside a field: the options after it are not "
                                   "imported."));
        failed_ = true;
    } else {
        SysWatch().Status(TrUpdater("Halden options copied"));
    }
    ini.UpdateFile();

    const auto sounds = FindCaseBlind(old / "sound.cfg");
    std::optional<Bytes> soundData;
    why.clear();
    if (sounds)
        try {
            soundData = ReadFile(*sounds);
        } catch (const std::exception& error) {
            why = error.what();
        }
    if (!soundData) {
        SysWatch().Error(Joined(TrUpdater("Error reading Halden sounds configuration."), why));
    } else if (!ImportSounds(*soundData, ini)) {
        SysWatch().Error(TrUpdater("The Halden sounds configuration ends inside a field: the sounds after it are "
                                   "not imported."));
        failed_ = true;
    } else {
        SysWatch().Status(TrUpdater("Halden sounds configuration copied."));
    }
    ini.UpdateFile();
}

bool TCopy95Files::HoldsHaldenData(const Path& folder) {
    const auto holds = [&](std::string_view name) { return FindCaseBlind(folder / name).has_value(); };
    if (holds(kHaldenPartnerTable) || holds("Odette.opt") || holds("sound.cfg") || holds("dbdef.dat"))
        return true;
    if (std::ranges::any_of(kSingleFiles, [&](std::string_view file) { return holds(NameOf(file)); }))
        return true;
    return std::ranges::any_of(kFolderCopies, [&](const FolderCopy& copy) {
        if (copy.entry.find('*') == std::string_view::npos)
            return holds(copy.entry);
        return !ListFolder(folder, copy.entry).empty();
    });
}

void TCopy95Files::Execute() {
    cancelled_ = false;
    failed_ = false;
    const auto chosen = AskFolder("TCopy95File requires assigned OnQueryParams!");
    if (!chosen) {
        cancelled_ = true;
        SysWatch().Warning(TrUpdater("Copying Halden files cancelled"));
        return;
    }
    old_ = Path(*chosen);
    for (const FolderCopy& copy : kFolderCopies)
        CopyMatchingFiles(copy.entry, copy.destination);
    for (const std::string_view file : kSingleFiles)
        CopyFileIfMissing(file);
    CopyListedTables();
}

void TCopy95Files::CopyMatchingFiles(std::string_view entry, std::string_view destination) {
    std::string subfolder;
    std::string mask = "*";
    if (entry.find('*') == std::string_view::npos) {
        subfolder = entry;
    } else if (const auto cut = entry.find('\\'); cut != std::string_view::npos) {
        subfolder = entry.substr(0, cut);
        mask = entry.substr(cut + 1);
    } else {
        mask = entry;
    }
    const Path target =
        ResolveCaseBlind(subfolder.empty() ? DirMan().Decode(destination) : DirMan().Decode(destination) / subfolder);
    MakeFolder(target);
    const auto source = FindCaseBlind(subfolder.empty() ? old_ : old_ / subfolder);
    if (!source)
        return;
    for (const FileInfo& file : ListFolder(*source, mask))
        CopyOneFile(*source / file.name, ResolveCaseBlind(target / file.name));
}

void TCopy95Files::CopyOneFile(const Path& source, const Path& target) {
    if (FileExists(target))
        return;
    try {
        if (!CopyFileNoReplace(source, target))
            return; // it appeared meanwhile, and stays
        SysWatch().Status(Format(TrUpdater("File \"%s\" copied to \"%s\"."), source.filename(), target));
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrUpdater("Error copying file \"%s\". Error: %s"), source.filename(), error.what()));
        failed_ = true;
    }
}

void TCopy95Files::CopyFileIfMissing(std::string_view destination) {
    const Path target = DirMan().Locate(destination);
    const auto source = FindCaseBlind(old_ / NameOf(destination));
    if (!source)
        return; // the old installation did not have it
    MakeFolder(target.parent_path());
    CopyOneFile(*source, target);
}

/// The tables that the old list of table definitions names. Only bare names count: a name with a folder in it could
/// reach any file.
void TCopy95Files::CopyListedTables() {
    const auto list = FindCaseBlind(old_ / "dbdef.dat");
    if (!list)
        return;
    TDBList tables;
    tables.LoadFromFile(*list);
    const Path folder = DirMan().MakeFolder("$DBASE$");
    for (const TDBListItem& table : tables.Items()) {
        const std::string name = ToUtf8(table.dbName);
        if (!IsSafeFileName(name) || name.find('\\') != std::string::npos) {
            SysWatch().Error(Format(TrUpdater("The table name \"%s\" in \"dbdef.dat\" is not a file name; the table "
                                              "is not copied."),
                                    name));
            failed_ = true;
            continue;
        }
        if (const auto source = FindCaseBlind(old_ / name))
            CopyOneFile(*source, ResolveCaseBlind(folder / name));
    }
}

} // namespace qx5
