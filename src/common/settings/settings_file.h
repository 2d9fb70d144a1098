#pragma once

#include "common/folders/dir_manager.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace qx5 {

/// While one stands on a thread, the settings files that its reads have looked at once are taken as they were then,
/// without a look at each file for every value: settings that belong together are read at the cost of one.
class SettingsReadTogether {
public:
    SettingsReadTogether() : outer_(current_ == 0) {
        if (outer_)
            current_ = ++last_;
    }
    ~SettingsReadTogether() {
        if (outer_)
            current_ = 0;
    }
    SettingsReadTogether(const SettingsReadTogether&) = delete;
    SettingsReadTogether& operator=(const SettingsReadTogether&) = delete;

    /// The reads that belong together now on this thread, told apart from those of every other; 0 for none.
    static std::uint64_t Current() { return current_; }

private:
    bool outer_;
    static inline std::atomic<std::uint64_t> last_{0};
    static inline thread_local std::uint64_t current_ = 0;
};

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
        const std::uint64_t together = SettingsReadTogether::Current();
        if (content_ && together != 0 && together == lookedAt_)
            return *content_;
        lookedAt_ = together;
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
        // A write starts from the file as it is now, even among reads that belong together: it must not undo what
        // another program has changed since they first looked.
        lookedAt_ = 0;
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
    std::uint64_t lookedAt_ = 0; ///< within the reads that belong together of that number
};

} // namespace qx5
