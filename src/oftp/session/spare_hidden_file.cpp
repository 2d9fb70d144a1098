#include "oftp/session/spare_hidden_file.h"

#include "platform/files.h"
#include "platform/unnamed_file.h"

namespace qx5 {

SpareHiddenFile::~SpareHiddenFile() {
    Discard();
}

void SpareHiddenFile::Prepare(const Path& folder) {
    if (folder == folder_ && (making_ || made_))
        return;
    Discard();
    folder_ = folder;
    making_ = lane_.Queue([this, folder] {
        const Path hidden = HiddenSpareName(folder);
        try {
            // Made aside, so that the folder's receptions and lookups need not wait for the making.
            UnnamedFile file(folder);
            Change([&] { file.Name(hidden); });
            made_ = hidden;
        } catch (const std::exception&) {
            // The reception makes its file itself, and reports what fails then.
        }
    });
}

std::optional<Path> SpareHiddenFile::Take(const Path& folder) {
    Settle();
    if (!made_ || folder != folder_) {
        Discard();
        return std::nullopt;
    }
    return std::exchange(made_, std::nullopt);
}

void SpareHiddenFile::Settle() {
    if (making_)
        lane_.Wait(*making_);
    making_.reset();
}

void SpareHiddenFile::Change(const std::function<void()>& change) const {
    if (asChange_)
        asChange_(change);
    else
        change();
}

void SpareHiddenFile::Discard() {
    Settle();
    try {
        if (made_)
            Change([&] { DeleteFile(*made_); });
    } catch (const std::exception&) {
        // An empty hidden file is harmless, and the next start removes it.
    }
    made_.reset();
}

} // namespace qx5
