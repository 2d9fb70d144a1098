#pragma once

#include "common/events/odette_interface.h"
#include "filterengine/model/filter_object.h"
#include "filterengine/poller/file_mask.h"
#include "platform/guid.h"

#include <mutex>

namespace qx5 {

/// Queues the files that a session has received, once they are post-processed, for each source filter that wants them.
class TGlobalOdetteSource {
public:
    struct TFilterListItem {
        Guid filterID;
        std::vector<std::string> keyCodes; ///< empty for all partners
        std::optional<FileMask> pattern;   ///< none for all files
        bool allowBatch = false;           ///< one item for the session, rather than one for each file
    };

    TGlobalOdetteSource();

    /// Any thread may call these. They throw for an id that is known already, or unknown.
    void RegisterFilter(TFilterListItem filter);
    void DeRegisterFilter(const Guid& filterID);

private:
    void FilesReceived(const TFileInfoList& files);

    std::mutex sync_;
    std::vector<TFilterListItem> filters_;
    ModuleRegistration module_;
};

/// Starts a standing graph with received files.
class TFilter_OdetteSource final : public TFilterObject {
public:
    /// It shares the registry, since the engine's graphs may outlive the services that came after the engine.
    explicit TFilter_OdetteSource(std::shared_ptr<TGlobalOdetteSource> registry)
        : TFilterObject({Tr("Odette Source"), "ODETTESRC", 0, 1}), registry_(std::move(registry)) {}
    ~TFilter_OdetteSource() override;

    void Init() override;
    TFilterResult DoExecute(const PinItemPtr& inputItem) override;

private:
    PropertyTable Properties() override;

    std::shared_ptr<TGlobalOdetteSource> registry_;
    TGlobalOdetteSource::TFilterListItem wanted_{Guid::New()};
    std::string filePattern_;
    bool registered_ = false;
};

} // namespace qx5
