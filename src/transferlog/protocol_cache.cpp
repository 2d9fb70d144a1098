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

} // namespace

TProtocolCache::TProtocolCache() : TOdetteInterfaceServer(PR_ModuleName, false), file_(DirMan().Locate(kCacheFile)) {
    Writer();
    TRegisterModule lines =
        CreateProtocolModule("QX screen cache", [this](JobEvent, std::string line) { Writer().WriteLine(line); });
    lines.OnTimer = [this] {
        if (SteadyNow() - lastCleanUp_ > kCleanUpInterval)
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
    const auto operation = SysWatch().BeginOperation("READPROT");
    Writer().Flush();
    const ScopeExit backToLive([this] {
        reader_.reset();
        connID_ = kAllScreens;
    });
    connID_ = connectionID;
    // The bracket lets a screen build its rows in one go and put them in order once.
    screen_.OnBeginRead();
    reader_.emplace(screen_, window_).DoRead(file_);
    screen_.OnEndRead();
}

TProtocolCache* ProtCache() {
    auto* running = FindService<std::optional<TProtocolCache>>();
    return running && *running ? &**running : nullptr;
}

} // namespace qx5
