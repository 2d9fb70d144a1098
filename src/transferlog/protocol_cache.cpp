#include "transferlog/protocol_cache.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "platform/scope_exit.h"
#include "platform/services.h"
#include "transferlog/cache_cleaner.h"
#include "transferlog/protocol_lines.h"

namespace qx5 {
namespace {

constexpr std::string_view kCacheFile = "$LOG$\\QX-Protocol-Window.txt";
constexpr std::chrono::hours kCleanUpInterval(6);
/// How long a replay holds the main loop at a time.
constexpr std::chrono::milliseconds kReplaySlice(20);

} // namespace

TProtocolCache::TProtocolCache() : TOdetteInterfaceServer(PR_ModuleName, false), file_(DirMan().Locate(kCacheFile)) {
    Writer();
    TRegisterModule lines =
        CreateProtocolModule("QX screen cache", [this](JobEvent, std::string line) { Writer().WriteLine(line); });
    lines.OnTimer = [this] {
        // The clean-up rewrites the file, which a replay reads on from a byte offset.
        if (!replay_ && SteadyNow() - lastCleanUp_ > kCleanUpInterval)
            CleanUp();
    };
    lines.OnPostUserMessage = [this](const std::any& message) {
        if (const auto* call = std::any_cast<TCacheFunctionCall>(&message))
            ReReadProtocol(call->connectID);
    };
    writerModule_ = OdetteInterface().RegisterModule(std::move(lines));

    // What the file does not record is left out live too, so that a replay shows the same.
    TRegisterModule live = screen_;
    live.name = "Screen Protocol";
    live.OnEndSession = {};
    live.OnSendingStarted = live.OnReceivingStarted = {};
    live.OnTransmission = {};
    screenModule_ = OdetteInterface().RegisterModule(std::move(live));

    Backup().RegisterFile(std::string(kCacheFile), TBackupType::btManualAndDaily);
}

TProtocolCache::~TProtocolCache() {
    if (replay_)
        MainThread().StopTimer(nextSlice_);
}

TQXProtocolWriter& TProtocolCache::Writer() {
    return writer_ ? *writer_ : writer_.emplace(file_);
}

// Lines come from this thread only, so none can arrive between the writer's end and the new file.
void TProtocolCache::CleanUp() {
    lastCleanUp_ = SteadyNow();
    writer_.reset();
    CleanProtocolFile(file_, Now() - std::chrono::days(Settings().Get(kStatusCleanUp)), screen_.OnDeleteJobEntry);
}

bool TProtocolCache::DoFunction(TSimpleParams& params) {
    if (params.cmd == PR_ReadCache)
        DoReReadProtocol(params.connection->ConnectionID());
    return false;
}

void TProtocolCache::DoReReadProtocol(int connectionID) {
    OdetteInterface().PostUserMessage(writerModule_.Id(), TCacheFunctionCall{connectionID});
}

void TProtocolCache::ReReadProtocol(int connectionID) {
    if (replay_) {
        waitingReplays_.push_back(connectionID);
        return;
    }
    Writer().Flush();
    std::error_code failed;
    const auto end = static_cast<std::int64_t>(std::filesystem::file_size(file_, failed));
    replay_.emplace(connectionID, 0, failed ? 0 : end, TCacheReader(screen_, window_));
    HoldEvents(true);
    // The bracket lets a screen build its rows in one go and put them in order once.
    screen_.OnBeginRead();
    ReplaySlice();
}

void TProtocolCache::ReplaySlice() {
    if (!replay_)
        return;
    if (!replay_->read) {
        {
            const auto operation = SysWatch().BeginOperation("READPROT");
            HoldEvents(false);
            inSlice_ = true;
            connID_ = replay_->connectionID;
            const ScopeExit backToLive([this] {
                inSlice_ = false;
                connID_ = kAllScreens;
                HoldEvents(true);
            });
            const std::optional<std::int64_t> next =
                replay_->reader.DoReadPart(file_, replay_->next, replay_->end, kReplaySlice);
            replay_->next = next.value_or(replay_->end);
            replay_->read = !next;
        }
        // Through the main loop itself, so that its timers and the toolkit run first. The end, when a screen puts
        // its rows in order, has a turn of its own.
        nextSlice_ = MainThread().PostDelayed(Milliseconds(0), [this] { ReplaySlice(); });
        return;
    }
    screen_.OnEndRead();
    replay_.reset();
    ReleaseEvents();
    if (!waitingReplays_.empty()) {
        DoReReadProtocol(waitingReplays_.front());
        waitingReplays_.pop_front();
    }
}

TProtocolCache* ProtCache() {
    auto* running = FindService<std::optional<TProtocolCache>>();
    return running && *running ? &**running : nullptr;
}

} // namespace qx5
