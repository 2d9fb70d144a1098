#pragma once

#include "platform/date_time.h"
#include "platform/path.h"
#include "platform/xml/xml.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace qx5 {

/// The modules' language files, each read once and again only when it changes on disk: every page asks for the
/// texts of several modules, and reading and parsing their files for each page was a good part of its cost.
class LanguageFiles {
public:
    /// A module's element of a file, as it stood when read. Never changed once made, so that threads share it.
    struct Texts {
        XmlDocument document;
        XmlNode module; ///< none when the file has no element for the module
    };

    /// The element `module` whose "id" is `moduleId` in that file. Throws when the file cannot be read.
    std::shared_ptr<const Texts> Get(const Path& file, const std::string& moduleId);

private:
    struct Entry {
        std::int64_t size = 0;
        SystemTime modified;
        std::shared_ptr<const Texts> texts;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> files_; ///< by the file's name and the module's id
};

/// The `module` child of `languageRoot` whose "id" is `moduleId`, or none.
XmlNode ModuleTexts(XmlNode languageRoot, std::string_view moduleId);

} // namespace qx5
