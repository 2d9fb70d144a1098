#include "eps/eps_partner.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "eps/batch_table.h"
#include "eps/batch_timer.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kMemoBlockSize = 400;

Path TableFile() {
    return DirMan().Locate(kEPSPartnerTable);
}

/// The name of a script for the details view: "-" for none, the key in double quotes when it has gone.
std::string ScriptName(TBatchManager& scripts, const std::string& keyCode) {
    if (keyCode.empty())
        return "-";
    return scripts.SetBatch(keyCode) ? scripts.GetName() : "\"" + keyCode + "\"";
}

std::string OrDash(std::string text) {
    return text.empty() ? "-" : text;
}

} // namespace

TEPSPartnerRead::TEPSPartnerRead(DBMode mode) : TPartnerDB(TableFile(), mode) {}

void TEPSPartnerRead::NewDatabase() {
    using enum FieldType;
    const TDataBaseField columns[] = {
        {"KEYCODE", Character, 12},  {"NAME", Character, 80},    {"FLAGS", Numeric, 8},     {"OUTDIR", Character, 250},
        {"INDIR", Character, 250},   {"OUTFILE", Character, 40}, {"INFILE", Character, 40}, {"INBATCH", Character, 12},
        {"OUTBATCH", Character, 12}, {"PARAMS", Memo},           {"FILTER", Character, 40}};
    const Path file = TableFile();
    ForceDirectories(file.parent_path());
    if (!FileExists(file))
        CreateTable(file, columns, kMemoBlockSize);
}

bool TEPSPartnerRead::DBExists() {
    return FileExists(TableFile());
}

ParamLines TEPSPartnerRead::GetParams() const {
    return ParamLines(GetText(PARAMS));
}

void TEPSPartnerRead::SetParams(const ParamLines& params) {
    SetText(PARAMS, params.Text());
}

std::string TEPSPartnerRead::GetInFileMask() const {
    const std::string mask = GetInFile();
    return mask.empty() ? "*" : mask;
}

TPartnerEDISettings TEPSPartnerRead::GetEDISettings() const {
    return {.ediActive = true, .fileMask = "*", .filter = GetFilter()};
}

bool TEPSPartnerRead::GetNotesShowFirstLine() const {
    return GetParams().Value("NotesFirstLine") == "true";
}

void TEPSPartnerRead::SetNotesShowFirstLine(bool show) {
    ParamLines params = GetParams();
    params.SetValue("NotesFirstLine", show ? "true" : "false");
    SetParams(params);
}

std::vector<std::string> TEPSPartnerRead::AssignNotes() const {
    std::string value = GetParams().Value("Notes");
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.empty())
        return {};
    return ParseCommaText(value);
}

void TEPSPartnerRead::SaveNotes(const std::vector<std::string>& lines) {
    ParamLines params = GetParams();
    params.SetValue("Notes", lines.empty() ? "" : "\"" + ToCommaText(lines) + "\"");
    SetParams(params);
}

std::vector<PartnerDetail> TEPSPartnerRead::GetPartnerDisplayDetails() const {
    TBatchManager scripts;
    return {{Tr("Incoming file mask"), OrDash(GetInFile())},
            {Tr("Incoming script"), ScriptName(scripts, GetInBatch())},
            {Tr("Incoming filter"), OrDash(GetFilter())},
            {Tr("Outgoing file mask"), OrDash(GetOutFile())},
            {Tr("Outgoing script"), ScriptName(scripts, GetOutBatch())}};
}

TGPID TEPSPartnerRead::StartSendJob(const std::optional<TFileStringList>& files) {
    TBatchTimer* timer = BatchTimer();
    if (!timer)
        return 0;
    const auto operation = SysWatch().BeginOperation("CREATEJOB", GetKeyCode());
    const TGPID gpid = SysWatch().GetNewGPID("EPSSENDJOB|" + GetKeyCode());
    SysWatch().SetGPID(gpid);
    SysWatch().Status(Tr("EPSSENDTEST"));
    timer->PutSendingBatch(GetKeyCode(), files.value_or(TFileStringList{}), gpid);
    return gpid;
}

TEPSPartnerEdit::TEPSPartnerEdit(DBMode mode) : TEPSPartnerRead(mode) {
    std::vector<std::string> keys;
    for (bool more = GetFirstSet(); more; more = GetNextSet())
        keys.push_back(GetKeyCode());
    counter_ = HighestKeyNumber(keys, "BP");
}

void TEPSPartnerEdit::GetNewSet() {
    NewSet();
    SetKeyCode("BP" + std::to_string(++counter_));
}

} // namespace qx5
