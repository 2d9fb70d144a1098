/*
 * Parses language files and caches one result per pair of file and module, valid while the file's
 * size and modification time stay the same. Callers share ownership of the result, so texts in use
 * outlive their replacement in the cache.
 */
#include "web/language_files.h"

#include "platform/error.h"
#include "platform/files.h"

#include <cerrno>

namespace qx5 {

XmlNode ModuleTexts(XmlNode languageRoot, std::string_view moduleId) {
    if (!languageRoot)
        return {};
    for (XmlNode child = languageRoot.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement() && child.Name() == "module" && child.Attribute("id") == moduleId)
            return child;
    }
    return {};
}

std::shared_ptr<const LanguageFiles::Texts> LanguageFiles::Get(const Path& file, const std::string& moduleId) {
    const std::optional<FileInfo> info = StatFile(file);
    if (!info || info->isFolder)
        throw EOSError("Cannot read " + file.string(), ENOENT);
    const std::string key = file.string() + '\n' + moduleId;
    {
        const std::scoped_lock lock(mutex_);
        if (const auto found = files_.find(key);
            found != files_.end() && found->second.size == info->size && found->second.modified == info->modified)
            return found->second.texts;
    }
    // Read outside the lock; two threads may read the same file, and the later one's copy stays.
    auto texts = std::make_shared<Texts>();
    // The size and time were taken before this read. If the file changes in between, the entry
    // carries the older stamp and the next request reads again.
    texts->document = XmlDocument::LoadFile(file);
    const XmlNode root = texts->document.Root();
    // Under a "language" root only direct children are searched; with another root the XPath finds
    // such a pair at any depth.
    texts->module = root && root.Name() == "language"
                        ? ModuleTexts(root, moduleId)
                        : texts->document.SelectNode("//language/module[@id=" + XPathLiteral(moduleId) + "]");
    const std::scoped_lock lock(mutex_);
    files_[key] = Entry{info->size, info->modified, texts};
    return texts;
}

} // namespace qx5
