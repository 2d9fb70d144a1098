/*
 * Keeps one process-wide, atomic, non-owning pointer to the handler; callers must expect null
 * until it is set.
 */
#include "oftp/session/received_files.h"

#include <atomic>

namespace qx5 {

namespace {
std::atomic<IReceivedFilesHandler*> handler{nullptr};
}

IReceivedFilesHandler* ReceivedFilesHandler() {
    return handler.load();
}
void SetReceivedFilesHandler(IReceivedFilesHandler* newHandler) {
    handler = newHandler;
}

} // namespace qx5
