#include "oftp/session/mid_file_sync.h"

namespace qx5 {

void MidFileSync::Written(TFileStreamEx& file, std::int64_t before, std::int64_t after) {
    if (before / settings_.step == after / settings_.step)
        return;
    if (!claim_ && settings_.syncer && !refused_) {
        claim_ = settings_.syncer->Take(file.Handle());
        // Asked once a file: a file the syncer cannot open again gets the hint alone.
        refused_ = !claim_;
    }
    if (claim_)
        claim_.Request();
    else
        file.StartWriteBack();
}

void MidFileSync::Release() {
    claim_.Release();
    refused_ = false;
}

} // namespace qx5
