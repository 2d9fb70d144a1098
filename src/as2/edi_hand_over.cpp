/*
 * Keeps one handler for the whole process behind a mutex. The hand-over calls a copy after
 * unlocking, so a slow handler blocks nobody and may itself install another.
 */
#include "as2/edi_hand_over.h"

#include <mutex>

namespace qx5 {
namespace {

std::mutex mutex;
IncomingEdiHandler installed;

} // namespace

void SetAS2IncomingEdiHandler(IncomingEdiHandler handler) {
    const std::lock_guard lock(mutex);
    installed = std::move(handler);
}

bool HandAS2FileToEdi(const Path& file, const std::string& keyCode, TGPID fileId, TGPID jobHandle) {
    IncomingEdiHandler handler;
    {
        const std::lock_guard lock(mutex);
        handler = installed;
    }
    if (!handler)
        return false;
    handler(file, keyCode, fileId, jobHandle);
    return true;
}

} // namespace qx5
