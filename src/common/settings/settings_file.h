#pragma once

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "platform/files.h"

#include <functional>
#include <optional>

namespace qx5 {

/// The parsed content of a handler's file. It is read again when another program, or a person, has changed the file.
/// `Damage` is the exception by which the parser refuses it.
template <typename Content, typename Damage>
class SettingsFile {
public:
    /// `load` gives empty content for a missing file.
    SettingsFile(std::string_view storedPath, std::function<Content(const Path&)> load)
        : storedPath_(storedPath), load_(std::move(load)) {}

    const Content& Read() {
        std::optional<FileInfo> state = StatFile(file_);
        if (!state) {
            file_ = DirMan().Locate(storedPath_);
            state = StatFile(file_);
        }
        if (!content_ || state != state_) {
            content_.reset();
            content_.emplace(load_(file_));
            state_ = state;
        }
        return *content_;
    }

    /// Lets `edit` change the content and save it. A damaged file is kept aside and a new one begun.
    void Update(const std::function<void(Content&, const Path&)>& edit) {
        try {
            Read();
        } catch (const Damage& damage) {
            const Path kept = MoveDamagedFileAside(file_);
            SysWatch().Error(Format(TrCommon("The settings file \"%s\" is damaged and is kept as \"%s\": %s"), file_,
                                    kept.filename(), damage.what()));
            Read();
        }
        // Whatever happens now, the next reader takes what is on disk.
        Content content = std::move(*content_);
        content_.reset();
        ForceDirectories(file_.parent_path());
        edit(content, file_);
    }

private:
    const std::string storedPath_;
    const std::function<Content(const Path&)> load_;
    Path file_;
    std::optional<FileInfo> state_;
    std::optional<Content> content_;
};

} // namespace qx5
