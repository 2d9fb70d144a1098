/*
 * Finds what archives and months there are, and loads one month into a list on a thread of its
 * own. The month tree and the loading thread open the table through the same index over SRCDATE,
 * so a month listed by the one is a key the other can look up. `Start` runs `Execute` and then the
 * callback; `Stop` requests the end and joins.
 */
#include "ediprocessing/archive_reader.h"

#include "common/oplog/sys_watch.h"
#include "foundation/db/dbase_cached_query.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

/// The index over SRCDATE: year and month, "YYYYMM".
constexpr std::size_t kMonthWindow = 6;

// Nine digits at most, so that `std::stoi` cannot overflow an int; signs and blanks are refused
// too.
std::optional<int> WholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 9 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(std::string(text));
}

// Like `substr`, but empty where `from` lies past the end, instead of throwing.
std::string_view Chars(AnsiView text, std::size_t from, std::size_t count) {
    return from < text.size() ? std::string_view(text.data() + from, std::min(count, text.size() - from)) : "";
}

std::unique_ptr<TDBaseCachedQuery> OpenByMonth(const Path& table) {
    auto query = std::make_unique<TDBaseCachedQuery>(table, DBMode::Read);
    query->NeedsQuery(msglog::SRCDATE, kMonthWindow);
    return query;
}

} // namespace

std::vector<ArchiveYear> GroupArchiveMonths(const std::vector<AnsiString>& values) {
    std::vector<ArchiveYear> years;
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        const std::string_view yearText = Chars(*value, 0, 4);
        // Only the last year is compared, so values of one year must be adjacent. "202311",
        // "202312", "202401" become 2024 with month 1, then 2023 with 12 and 11.
        if (years.empty() || std::string_view(Chars(years.back().text, 0, 4)) != yearText) {
            const std::optional<int> year = WholeNumber(yearText);
            years.push_back({AnsiString(AsAnsi(yearText)), year.value_or(0), {}});
        }
        const std::optional<int> month = WholeNumber(Chars(*value, 4, 2));
        years.back().months.push_back({*value, month && *month >= 1 && *month <= 12 ? *month : 0});
    }
    return years;
}

std::vector<ArchiveYear> ArchiveYears(const Path& table) {
    return GroupArchiveMonths(OpenByMonth(table)->DBToStringList(msglog::SRCDATE));
}

std::vector<int> BackupArchives(const TMessageArchive& archive) {
    std::vector<int> found;
    const Path folder = archive.TableFile(1).parent_path();
    if (!DirectoryExists(folder))
        return found;
    for (const std::string& name : DirContent(folder, "MessageLog*.dbf")) {
        // "MessageLog" and ".dbf" make 14 characters, so a longer name has something between them:
        // "MessageLog12.dbf" has 16 and gives the two characters "12".
        if (name.size() <= 14)
            continue;
        const std::optional<int> index = WholeNumber(std::string_view(name).substr(10, name.size() - 14));
        if (index && *index > 0 && FileExists(archive.DataFile(*index)))
            found.push_back(*index);
    }
    // Sorted as numbers, since by name 10 would come before 2.
    std::ranges::sort(found);
    return found;
}

TReadArchiveThread::TReadArchiveThread(TMessageArchive& archive, TMessageList& archiveMsgList, int dbIndex, int year,
                                       int month, std::function<void()> onTerminated)
    : archive_(archive), list_(archiveMsgList), dbIndex_(std::max(dbIndex, 0)), year_(year), month_(month),
      onTerminated_(std::move(onTerminated)) {}

TReadArchiveThread::~TReadArchiveThread() {
    Stop();
}

void TReadArchiveThread::Start() {
    thread_ = std::jthread([this](const std::stop_token& stop) {
        try {
            Execute(stop);
        } catch (const std::exception& error) {
            // The rows read until here stay; the operator sees why the month ends early.
            SysWatch().Error(error.what());
        }
        if (onTerminated_)
            onTerminated_();
    });
}

// Does nothing before `Start` or after an earlier `Stop`. It must not be called from
// `onTerminated`: that runs on the reader's thread, which cannot join itself, and the exception
// would end the program here.
void TReadArchiveThread::Stop() noexcept {
    if (!thread_.joinable())
        return;
    thread_.request_stop();
    thread_.join();
}

void TReadArchiveThread::Execute(const std::stop_token& stop) {
    // 0 marks a text that `GroupArchiveMonths` could not read as a year or month, so there is no
    // key to look up.
    if (year_ == 0 || month_ == 0)
        return;
    const std::unique_ptr<TDBaseCachedQuery> query = OpenByMonth(archive_.TableFile(dbIndex_));
    // Zero-padded to match the index: year 2024 and month 3 give "202403".
    query->SetQValue(msglog::SRCDATE, AsAnsi(Format("%.4d%.2d", year_, month_)));
    // The stop request is looked at between records, and records without messages are passed over.
    for (bool found = query->GetFirstSet(); found && !stop.stop_requested(); found = query->GetNextSet())
        if (query->Field(msglog::MSGCOUNT).GetAsInt() > 0)
            list_.AddItem(dbIndex_, query->GetRecNo(), TEDIViewMode::evmDBase, false);
}

} // namespace qx5
