#include "transferlog/log_copier.h"

#include "common/events/odette_interface.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using enum TSWMessageType;

/// Runs on the thread that logs; the writers get the message on the main thread.
void SWHookProc(TSWMessageData message) {
    message.msgText = message.FullText();
    message.extraData = {};
    OdetteInterface().SysWatchSync(std::move(message));
}

} // namespace

TSysWatchQXProtocol::TSysWatchQXProtocol() : errors_(SysWatch().RegisterHookProc("*", {smtError}, SWHookProc)) {}

void TSysWatchQXProtocol::AddPattern(std::string_view pattern) {
    if (Subscription& hook = patterns_[std::string(pattern)]; !hook)
        hook = SysWatch().RegisterHookProc(
            pattern, {smtStatus, smtHint, smtWarning, smtAction, smtNewGPID, smtMetaData, smtNewLinkedGPID},
            SWHookProc);
}

IProtocolPatterns& SWQXProt() {
    return Service<IProtocolPatterns>();
}

} // namespace qx5
