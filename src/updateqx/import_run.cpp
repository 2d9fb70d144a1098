#include "updateqx/import_run.h"

#include "common/folders/dir_manager.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// Where the data of the generation before this one lay.
constexpr std::string_view kRaduduDataRoot = "%COMMON_APPDATA%\\Velmora Software\\ZazadiZA";

} // namespace

std::vector<std::string> ImportGroups(ImportSource source) {
    switch (source) {
    case ImportSource::Halden: return {"import95", "95updates", "v4updates"};
    case ImportSource::HaldenQX: return {"importv3", "v4updates"};
    case ImportSource::Radudu: return {"importv4", "v4updates"};
    case ImportSource::None: break;
    }
    return {};
}

ImportRun::ImportRun(TUpdaterFactory& factory, FolderChooser chooser)
    : factory_(factory), chooser_(std::move(chooser)) {
    factory_.SetOnGetQueryParams([this](const std::string&, const std::string& group) { return QueryFor(group); });
}

ImportRun::~ImportRun() {
    factory_.SetOnGetQueryParams({});
}

bool ImportRun::Run(ImportSource source) {
    for (const std::string& group : ImportGroups(source))
        if (!factory_.ExecuteGroup(group))
            return false;
    return factory_.ExecuteGroup("v5updates");
}

QueryParamsHandler ImportRun::QueryFor(const std::string& group) {
    if (group == "import95")
        return [this](TQueryStringParams& params) { AskFolder(TrUpdater("Select Halden program folder"), params); };
    if (group == "importv3")
        return [this](TQueryStringParams& params) {
            AskFolder(TrUpdater("Select Halden QX / Solvix program folder"), params);
        };
    if (group == "importv4")
        return [this](TQueryStringParams& params) { AskRaduduFolder(params); };
    return {};
}

void ImportRun::AskFolder(const std::string& title, TQueryStringParams& params) {
    params.cancelled = false;
    if (!chosen_) {
        chosen_ = chooser_(title);
        params.cancelled = !chosen_;
    }
    params.value = chosen_ ? chosen_->string() : std::string();
}

void ImportRun::AskRaduduFolder(TQueryStringParams& params) {
    params.cancelled = false;
    const Path known = DirMan().Decode(kRaduduDataRoot);
    if (DirectoryExists(known)) {
        params.value = known.string();
        return;
    }
    AskFolder(TrUpdater("Select Radudu RE data folder"), params);
}

} // namespace qx5
