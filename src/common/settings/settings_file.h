#pragma once

#include "common/folders/dir_manager.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <functional>
#include <optional>

namespace qx5 {

/// A write found its file damaged and moved it aside, so that the next try begins a new one. The text is the report.
class ESettingsFileKeptAside : public Exception {
public:
    using Exception::Exception;
};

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

    /// Lets `edit` change the content and save it. A damaged file gives `ESettingsFileKeptAside` instead.
    void Update(const std::function<void(Content&, const Path&)>& edit) {
        try {
            Read();
        } catch (const Damage& damage) {
            const Path kept = MoveDamagedFileAside(file_);
            throw ESettingsFileKeptAside(
                Format(TrCommon("The settings file \"%s\" is damaged and is kept as \"%s\": %s"), file_,
                       kept.filename(), damage.what()));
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
