#include "updateqx/partner_steps.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partner_groups.h"
#include "common/partners/partners.h"
#include "foundation/numbers.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/text_match.h"
#include "updateqx/halden_steps.h"

#include <fstream>

namespace qx5 {
namespace {

constexpr std::string_view kGroupsList = "$PREF$\\groups.txt";
constexpr std::size_t kGroupColumn = 13;
constexpr int kMaxEdiSpecLength = 255;

class Tokens {
public:
    explicit Tokens(AnsiView text) : text_(text) {}

    bool Has(AnsiView token) const { return text_.find(token) != AnsiView::npos; }
    /// The character right after the token, unless it ends the string.
    std::optional<char> Char(AnsiView token) const {
        const auto at = text_.find(token);
        if (at == AnsiView::npos || at + token.size() + 1 >= text_.size())
            return std::nullopt;
        return text_[at + token.size()];
    }
    /// What stands between the token and the next ";", when that is something.
    std::optional<AnsiString> Text(AnsiView token) const {
        const auto at = text_.find(token);
        if (at == AnsiView::npos)
            return std::nullopt;
        const auto start = at + token.size();
        const auto end = text_.find(';', start);
        if (end == AnsiView::npos || end == start)
            return std::nullopt;
        return AnsiString(text_.substr(start, end - start));
    }
    std::optional<int> Int(AnsiView token) const {
        const auto text = Text(token);
        return text ? TryStrToInt(AsBytes(*text)) : std::nullopt;
    }

private:
    AnsiView text_;
};

std::string Utf8(const std::optional<AnsiString>& text) {
    return text ? ToUtf8(*text) : std::string();
}

void ParseEdi(const AnsiString& value, TSpecialFuncs& funcs) {
    funcs.ediActive = true;
    funcs.ediEbcDicSetting = value.starts_with('E') ? 1 : 0;
    const auto comma = value.find(',');
    AnsiString spec = comma == AnsiString::npos ? value : value.substr(comma + 1);
    spec = spec.substr(0, kMaxEdiSpecLength);
    const auto next = spec.find(',');
    funcs.ediFileMask = ToUtf8(spec.substr(0, next));
    funcs.ediFilter = next == AnsiString::npos ? std::string() : ToUtf8(spec.substr(next + 1));
}

/// The groups by name, without regard to case; partners are not looked at.
std::optional<std::string> GroupKeyOf(std::string_view name) {
    for (const std::string& key : Partners().GetGroupKeys())
        if (SameText(Partners().KeyCodeToName(key), name))
            return key;
    return std::nullopt;
}

std::vector<std::string> ReadLines(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Exception(Format(TrUpdater("Cannot open \"%s\""), file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(ToUtf8(AsAnsi(line)));
    }
    return lines;
}

/// The group file as it was, so that it can be put back.
struct GroupFileBefore {
    explicit GroupFileBefore(const Path& file) : file(file) {
        if (FileExists(file))
            bytes = ReadFile(file);
    }
    void Restore() const {
        if (bytes)
            WriteFileDurably(file, *bytes);
        else
            DeleteFile(file);
    }
    Path file;
    std::optional<Bytes> bytes;
};

} // namespace

std::optional<TSpecialFuncs> ParseSpecialTokens(AnsiView text) {
    if (text.empty())
        return std::nullopt;
    const Tokens tokens(text);
    TSpecialFuncs funcs;
    funcs.firstOdetChar = tokens.Char("~R1").value_or('O');
    funcs.altX25Adress = Utf8(tokens.Text("~R2"));
    funcs.specialBufSize = tokens.Int("~R3").value_or(0);
    funcs.specialWindow = tokens.Int("~R4").value_or(0);
    funcs.usrDataL1InHex = Utf8(tokens.Text("~R5"));
    funcs.usrDataL2InHex = Utf8(tokens.Text("~R6"));
    if (const auto fixed = tokens.Text("~N")) {
        TFixedFileNames names;
        names.Add({.description = "Standard", .mask = "*", .fixedName = *fixed});
        funcs.fixedFileName = std::move(names);
    }
    funcs.patternInput = Utf8(tokens.Text("~M"));
    funcs.extendedFileName = tokens.Has("~C");
    funcs.ebcDicReceive = tokens.Has("~E1");
    funcs.ebcDicSend = tokens.Has("~E2");
    funcs.removeLinefeeds = tokens.Has("~E3");
    funcs.recordsWithLF = tokens.Has("~RR");
    if (const auto size = tokens.Int("~F")) {
        funcs.maxRecSize = *size;
        funcs.fileFormat = TOdetFileFormat::offFixed;
    } else {
        funcs.maxRecSize = TSpecialFuncs::kDefaultRecordSize;
        funcs.fileFormat = tokens.Has("~T") ? TOdetFileFormat::offText : TOdetFileFormat::offUnstructured;
    }
    if (const auto edi = tokens.Text("~V"))
        ParseEdi(*edi, funcs);
    else
        funcs.ediFileMask.clear();
    funcs.blockSizeX25 = '7';
    return funcs;
}

TOdetteDB::TOdetteDB(const Path& file) {
    try {
        table_ = std::make_unique<TDataBase>(file, DBMode::Read);
    } catch (const std::exception&) {
        SysWatch().Error(Format(TrUpdater("Cannot open \"%s\""), file));
    }
}

AnsiString TOdetteDB::Field(std::size_t position) const {
    return position <= table_->GetFieldCount() ? table_->GetStrField(position - 1) : AnsiString();
}

void TCopyPartnerDB::Execute() {
    cancelled_ = false;
    failed_ = false;
    TOFTPPartnerBase::NewDatabase();
    const auto chosen = AskFolder("TCopyPartnerDB requires assigned OnQueryParams!");
    if (!chosen) {
        cancelled_ = true;
        SysWatch().Warning(TrUpdater("Copying Halden partner data base cancelled"));
        return;
    }
    const auto oldFile = FindCaseBlind(Path(*chosen) / kHaldenPartnerTable);
    if (!oldFile) {
        SysWatch().Status(TrUpdater("The Halden folder holds no partner data base."));
        return;
    }
    TOdetteDB old(*oldFile);
    if (old.OpenFailed()) {
        SysWatch().Error(TrUpdater("Error opening Halden partner data base."));
        failed_ = true;
        return;
    }
    using C = TPartnerDBWriter::Column;
    TOFTPPartnerRead current;
    TPartnerDBWriter writer;
    SysWatch().Status(TrUpdater("Importing Halden partners"));
    int count = 0;
    for (bool more = old.GetFirstSet(); more; more = old.GetNextSet()) {
        const AnsiString keyCode = old.Field(18);
        if (old.Field(1).empty() || (!keyCode.empty() && current.FindFirstSet("KEYCODE", keyCode)))
            continue;
        writer.GetNewSet();
        writer.SetName(ToUtf8(old.Field(1)));
        for (const auto& [column, position] : {std::pair{C::NUMMER, 2},
                                               {C::ICD, 4},
                                               {C::ORGANISAT, 5},
                                               {C::CSA, 6},
                                               {C::PASSWORD1, 7},
                                               {C::PASSWORD2, 8},
                                               {C::FICD, 15},
                                               {C::FCODE, 16},
                                               {C::FCSA, 17}})
            writer.SetRaw(column, old.Field(position));
        if (old.Field(2).find('.') != AnsiString::npos)
            writer.SetL3Type(TL3Type::l3tTCPIP);
        writer.SetDirIncoming(ToUtf8(old.Field(9)));
        writer.SetDirOutgoing(ToUtf8(old.Field(10)));
        if (!keyCode.empty())
            writer.SetKeyCode(ToUtf8(keyCode));
        if (const auto funcs = old.GetSpecialFuncs())
            writer.SetSpecialFuncs(*funcs);
        writer.SaveCurrentSet();
        ++count;
    }
    SysWatch().Status(Format(TrUpdater("%d partner entries copied."), count));
}

namespace {

bool GroupColumnRenamed() {
    const TOFTPPartnerRead partners;
    return partners.GetFieldCount() > kGroupColumn && partners.GetField(kGroupColumn).GetName() == "GROUPCODE";
}

} // namespace

bool TUpdateOFTPGroups::IsUpToDate() {
    return !TOFTPPartnerBase::DBExists() || GroupColumnRenamed();
}

void TUpdateOFTPGroups::Execute() {
    const auto operation = SysWatch().BeginOperation("OFTPGROUPS");
    SysWatch().Status(TrUpdater("Updating OFTP partner groups"));
    const GroupFileBefore before(DirMan().Decode(kPartnerGroupsFile));
    if (const auto list = FindCaseBlind(DirMan().Decode(kGroupsList))) {
        const std::vector<std::string> lines = ReadLines(*list);
        SysWatch().ProgressInit(static_cast<std::int64_t>(lines.size()));
        for (const std::string& line : lines) {
            Partners().AddGroup(line);
            SysWatch().Progress();
        }
        Partners().SaveGroups();
        SysWatch().ProgressMax();
        SysWatch().Status(TrUpdater("Renaming old groups file"));
        Path backup = *list;
        backup += ".bkp";
        try {
            MoveFileReplacing(*list, backup);
        } catch (const std::exception&) {
            SysWatch().Error(TrUpdater("Renaming old groups file failed. "));
            before.Restore();
            return;
        }
    } else {
        // Without a list the file of groups is still written, even empty: it marks the conversion as done.
        Partners().SaveGroups();
    }

    SysWatch().Status(TrUpdater("Updating OFTP partner database"));
    {
        TOFTPPartnerEdit partners;
        SysWatch().ProgressInit(partners.GetSetCount());
        for (bool more = partners.GetFirstSet(); more; more = partners.GetNextSet()) {
            const std::string group = partners.GetGroup();
            if (!group.empty())
                if (const auto key = GroupKeyOf(group)) {
                    partners.SetGroup(*key);
                    partners.SaveCurrentSet();
                }
            SysWatch().Progress();
        }
        SysWatch().ProgressMax();
        if (partners.GetField(kGroupColumn).GetName() != "GROUPCODE")
            partners.RenameField(partners.GetField(kGroupColumn).GetName(), "GROUPCODE");
    }
}

bool TUpdateOFTPGroups::Verify() {
    return GroupColumnRenamed() && FileExists(DirMan().Decode(kPartnerGroupsFile));
}

} // namespace qx5
