#include "eps/batch_table.h"

#include "common/folders/dir_manager.h"
#include "foundation/numbers.h"
#include "platform/files.h"

#include <algorithm>

namespace qx5 {
namespace batch_schedule {
namespace {

constexpr std::size_t kFlagCount = 10;

int Digit(std::string_view timeFrame, std::size_t position, int fallback) {
    if (timeFrame.size() <= position || timeFrame[position] < '0' || timeFrame[position] > '6')
        return fallback;
    return timeFrame[position] - '0';
}

int Hour(std::string_view timeFrame, std::size_t position, int fallback) {
    if (timeFrame.size() < position + 2)
        return fallback;
    const std::string_view digits = timeFrame.substr(position, 2);
    if (!IsValidIntStr(digits))
        return fallback;
    const int hour = StrToInt(digits);
    return hour <= 24 ? hour : fallback;
}

void Put(std::string& timeFrame, std::size_t position, std::string_view text) {
    if (timeFrame.size() < position + text.size())
        timeFrame.resize(position + text.size(), ' ');
    timeFrame.replace(position, text.size(), text);
}

void PutHour(std::string& timeFrame, std::size_t position, int hour) {
    hour = std::clamp(hour, 0, 24);
    const char digits[] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
    Put(timeFrame, position, {digits, 2});
}

void PutDay(std::string& timeFrame, std::size_t position, int day) {
    const char digit = static_cast<char>('0' + std::clamp(day, 0, 6));
    Put(timeFrame, position, {&digit, 1});
}

} // namespace

int FromDay(std::string_view timeFrame) {
    return Digit(timeFrame, 0, 0);
}

int ToDay(std::string_view timeFrame) {
    return Digit(timeFrame, 1, 6);
}

int FromHour(std::string_view timeFrame) {
    return Hour(timeFrame, 2, 0);
}

int ToHour(std::string_view timeFrame) {
    return Hour(timeFrame, 4, 24);
}

bool OnceADay(std::string_view timeFrame) {
    return timeFrame.size() > 6 && timeFrame[6] == 'O';
}

void SetFromDay(std::string& timeFrame, int day) {
    PutDay(timeFrame, 0, day);
}

void SetToDay(std::string& timeFrame, int day) {
    PutDay(timeFrame, 1, day);
}

void SetFromHour(std::string& timeFrame, int hour) {
    PutHour(timeFrame, 2, hour);
}

void SetToHour(std::string& timeFrame, int hour) {
    PutHour(timeFrame, 4, hour);
}

void SetOnceADay(std::string& timeFrame, bool once) {
    Put(timeFrame, 6, once ? "O" : " ");
}

std::string NormalisedFlags(std::string_view flags) {
    std::string result(flags.substr(0, std::max(flags.size(), kFlagCount)));
    for (char& c : result)
        if (c != 'T' && c != 'F')
            c = 'F';
    result.resize(std::max(result.size(), kFlagCount), 'F');
    return result;
}

bool GetFlag(std::string_view flags, TBatchFlag flag) {
    return NormalisedFlags(flags)[static_cast<std::size_t>(flag) - 1] == 'T';
}

void SetFlag(std::string& flags, TBatchFlag flag, bool on) {
    flags = NormalisedFlags(flags);
    flags[static_cast<std::size_t>(flag) - 1] = on ? 'T' : 'F';
}

} // namespace batch_schedule

namespace {

constexpr int kMemoBlockSize = 400;
constexpr std::string_view kDefaultTimeFrame = "060024";
const TDataBaseField kFlagsField{"FLAGS", FieldType::Character, 10};

Path TableFile() {
    return DirMan().Locate(kBatchTable);
}

char TypeLetter(TBatchType type) {
    switch (type) {
    case TBatchType::btSendingBatch: return 'S';
    case TBatchType::btReceivingBatch: return 'R';
    case TBatchType::btTimerBatch: break;
    }
    return 'T';
}

} // namespace

TBatchManager::TBatchManager(DBMode mode) : TDataBase(TableFile(), mode) {
    ExtendDataBase(kFlagsField);
}

void TBatchManager::NewDatabase() {
    using enum FieldType;
    const TDataBaseField columns[] = {{"KEYCODE", Character, 12},
                                      {"NAME", Character, 40},
                                      {"ACTIVE", Logical},
                                      {"TYPE", Character, 1},
                                      {"BATCH", Memo},
                                      {"PARAMS", Memo},
                                      {"TIMER", Numeric, 4},
                                      {"TIMEFRAM", Character, 8},
                                      kFlagsField};
    const Path file = TableFile();
    ForceDirectories(file.parent_path());
    if (!FileExists(file))
        CreateTable(file, columns, kMemoBlockSize);
}

bool TBatchManager::DBExists() {
    return FileExists(TableFile());
}

bool TBatchManager::SetBatch(std::string_view keyCode) {
    const std::optional<RecNo> found = FindFirstSet("KEYCODE", ToAnsi(keyCode));
    return found.has_value();
}

TBatchManager::NameCache& TBatchManager::Cache(TBatchType type) {
    NameCache& cache = caches_[static_cast<int>(type)];
    if (cache.editCount == GetEditCount())
        return cache;
    cache = {GetEditCount(), {}, {}};
    for (bool more = GetFirstSet(); more; more = GetNextSet()) {
        if (GetType() == type) {
            cache.names.push_back(GetName());
            cache.records.push_back(GetRecNo());
        }
    }
    return cache;
}

std::vector<std::string> TBatchManager::NamesAsStrings(TBatchType type) {
    return Cache(type).names;
}

bool TBatchManager::ReadSetByType(TBatchType type, std::size_t index) {
    const NameCache& cache = Cache(type);
    if (index >= cache.records.size())
        return false;
    LoadSet(cache.records[index]);
    return true;
}

std::string TBatchManager::GetKeyCode() const {
    return ToUtf8(GetStrField(KEYCODE));
}

std::string TBatchManager::GetName() const {
    return ToUtf8(GetStrField(NAME));
}

void TBatchManager::SetName(std::string_view name) {
    SetStrField(NAME, ToAnsi(name));
}

bool TBatchManager::GetActive() const {
    return GetBoolField(ACTIVE);
}

void TBatchManager::SetActive(bool active) {
    SetBoolField(ACTIVE, active);
}

TBatchType TBatchManager::GetType() const {
    const AnsiString type = GetStrField(TYPE);
    if (type == "S")
        return TBatchType::btSendingBatch;
    return type == "R" ? TBatchType::btReceivingBatch : TBatchType::btTimerBatch;
}

void TBatchManager::SetType(TBatchType type) {
    const char letter = TypeLetter(type);
    SetStrField(TYPE, AnsiView(&letter, 1));
}

std::string TBatchManager::GetScript() const {
    return ToUtf8(GetStrField(BATCH));
}

void TBatchManager::SetScript(std::string_view script) {
    SetStrField(BATCH, ToAnsi(script));
}

std::string TBatchManager::GetParams() const {
    return ToUtf8(GetStrField(PARAMS));
}

void TBatchManager::SetParams(std::string_view text) {
    SetStrField(PARAMS, ToAnsi(text));
}

std::string TBatchManager::TimeFrame() const {
    return ToUtf8(GetField(TIMEFRAM).StoredText());
}

void TBatchManager::SetTimeFrame(const std::string& timeFrame) {
    SetStrField(TIMEFRAM, ToAnsi(timeFrame));
}

bool TBatchManager::GetExecuteOnce() const {
    return batch_schedule::OnceADay(TimeFrame());
}

void TBatchManager::SetExecuteOnce(bool once) {
    std::string timeFrame = TimeFrame();
    batch_schedule::SetOnceADay(timeFrame, once);
    SetTimeFrame(timeFrame);
}

int TBatchManager::GetExecuteTime() const {
    if (!GetExecuteOnce())
        return 0;
    const auto timer = GetIntField(TIMER);
    const auto hour = timer / 100, minute = timer % 100;
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 ? static_cast<int>(hour * 60 + minute) : 0;
}

void TBatchManager::SetExecuteTime(int hour, int minute) {
    if (GetExecuteOnce())
        SetIntField(TIMER, hour * 100 + minute);
}

int TBatchManager::GetTimerInterval() const {
    return GetExecuteOnce() ? 1440 : static_cast<int>(GetIntField(TIMER));
}

void TBatchManager::SetTimerInterval(int minutes) {
    if (!GetExecuteOnce())
        SetIntField(TIMER, minutes);
}

int TBatchManager::GetFromDate() const {
    return batch_schedule::FromDay(TimeFrame());
}

int TBatchManager::GetToDate() const {
    return batch_schedule::ToDay(TimeFrame());
}

void TBatchManager::SetFromDate(int day) {
    std::string timeFrame = TimeFrame();
    batch_schedule::SetFromDay(timeFrame, day);
    SetTimeFrame(timeFrame);
}

void TBatchManager::SetToDate(int day) {
    std::string timeFrame = TimeFrame();
    batch_schedule::SetToDay(timeFrame, day);
    SetTimeFrame(timeFrame);
}

int TBatchManager::GetFromTime() const {
    return batch_schedule::FromHour(TimeFrame());
}

int TBatchManager::GetToTime() const {
    return batch_schedule::ToHour(TimeFrame());
}

void TBatchManager::SetFromTime(int hour) {
    std::string timeFrame = TimeFrame();
    batch_schedule::SetFromHour(timeFrame, hour);
    SetTimeFrame(timeFrame);
}

void TBatchManager::SetToTime(int hour) {
    std::string timeFrame = TimeFrame();
    batch_schedule::SetToHour(timeFrame, hour);
    SetTimeFrame(timeFrame);
}

bool TBatchManager::GetLogConsole() const {
    return batch_schedule::GetFlag(ToUtf8(GetStrField(FLAGS)), TBatchFlag::LogConsole);
}

void TBatchManager::SetLogConsole(bool on) {
    std::string flags = ToUtf8(GetStrField(FLAGS));
    batch_schedule::SetFlag(flags, TBatchFlag::LogConsole, on);
    SetStrField(FLAGS, ToAnsi(flags));
}

bool TBatchManager::GetExclusiveExec() const {
    return batch_schedule::GetFlag(ToUtf8(GetStrField(FLAGS)), TBatchFlag::ExclusiveExec);
}

void TBatchManager::SetExclusiveExec(bool on) {
    std::string flags = ToUtf8(GetStrField(FLAGS));
    batch_schedule::SetFlag(flags, TBatchFlag::ExclusiveExec, on);
    SetStrField(FLAGS, ToAnsi(flags));
}

std::int32_t HighestKeyNumber(const std::vector<std::string>& keys, std::string_view prefix) {
    std::int32_t highest = 0;
    for (const std::string& key : keys) {
        if (key.size() <= prefix.size())
            continue;
        const std::string_view rest = std::string_view(key).substr(prefix.size(), 10);
        if (IsValidIntStr(rest))
            highest = std::max(highest, TryStrToInt(rest).value_or(0));
    }
    return highest;
}

TEditBatches::TEditBatches() : TBatchManager(DBMode::Write) {
    std::vector<std::string> keys;
    for (bool more = GetFirstSet(); more; more = GetNextSet())
        keys.push_back(GetKeyCode());
    counter_ = HighestKeyNumber(keys, "BT");
}

void TEditBatches::NewBatch() {
    NewSet();
    SetStrField(KEYCODE, ToAnsi("BT" + std::to_string(++counter_)));
    SetStrField(TIMEFRAM, ToAnsi(kDefaultTimeFrame));
}

void TEditBatches::RemoveCurrentBatch() {
    if (GetRecNo() == 0)
        return;
    SetDeleted(true);
    SaveSet();
}

} // namespace qx5
