#include "updateqx/import_run.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "updateqx/folder_copy_steps.h"
#include "updateqx/halden_steps.h"

namespace qx5 {
namespace {

/// Where the data of the generation before this one lay.
constexpr std::string_view kRaduduDataRoot = "%COMMON_APPDATA%\\Velmora Software\\ZazadiZA";

/// How the import names a generation, and a few of the files that tell its folder.
struct GenerationSigns {
    std::string_view name;
    std::vector<std::string> files;
};

GenerationSigns SignsOf(ImportSource source) {
    const auto below = [](std::string_view stored) {
        return DirMan().Decode(stored).lexically_relative(DirMan().DataRoot()).string();
    };
    switch (source) {
    case ImportSource::Halden: return {"Halden (v2.x)", {std::string(kHaldenPartnerTable), "Odette.opt", "dbdef.dat"}};
    case ImportSource::HaldenQX: return {"Halden QX (v3.x) / Solvix", {"Partner.dbf", "Odette.ini", "Messages.dat"}};
    case ImportSource::Radudu:
        return {"Radudu RE (v4.x)",
                {below("$DBASE$\\Partner.dbf"), below("$PREF$\\Odette.ini"), below("$DATA$\\Jobs.dat")}};
    case ImportSource::None: break;
    }
    return {};
}

bool HoldsGeneration(ImportSource source, const Path& folder) {
    switch (source) {
    case ImportSource::Halden: return TCopy95Files::HoldsHaldenData(folder);
    case ImportSource::HaldenQX: return TCopyFilesToAppData().HoldsAnyEntry(folder);
    case ImportSource::Radudu: return TCopyV4ToV5().HoldsAnyEntry(folder);
    case ImportSource::None: break;
    }
    return true;
}

} // namespace

std::optional<Path> KnownImportFolder(ImportSource source) {
    if (source != ImportSource::Radudu)
        return std::nullopt;
    Path known = DirMan().Decode(kRaduduDataRoot);
    return DirectoryExists(known) ? std::optional(std::move(known)) : std::nullopt;
}

std::optional<std::string> RefuseImportSource(ImportSource source, const Path& folder) {
    if (source == ImportSource::None)
        return std::nullopt;
    const GenerationSigns signs = SignsOf(source);
    if (!DirectoryExists(folder))
        return Format(TrUpdater("The folder \"%s\" does not exist, so no data of %s can be imported from it. Nothing "
                                "was imported."),
                      folder, signs.name);
    if (const std::optional<std::string> current = TFolderCopyStep::Refuse(folder))
        return current;
    if (!HoldsGeneration(source, folder))
        return Format(TrUpdater("The folder \"%s\" holds nothing of %s: none of the files that the import takes, "
                                "such as %s, is in it. Nothing was imported."),
                      folder, signs.name, JoinStrings(signs.files, ", "));
    return std::nullopt;
}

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
    source_ = source;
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
        if (chosen_ && !Take(*chosen_, params))
            chosen_.reset();
    }
    params.value = chosen_ ? chosen_->string() : std::string();
}

void ImportRun::AskRaduduFolder(TQueryStringParams& params) {
    params.cancelled = false;
    if (const std::optional<Path> known = KnownImportFolder(ImportSource::Radudu)) {
        if (Take(*known, params))
            params.value = known->string();
        return;
    }
    AskFolder(TrUpdater("Select Radudu RE data folder"), params);
}

bool ImportRun::Take(const Path& folder, TQueryStringParams& params) {
    const std::optional<std::string> refusal = RefuseImportSource(source_, folder);
    if (refusal) {
        SysWatch().Error(*refusal);
        params.cancelled = true;
    }
    return !refusal;
}

} // namespace qx5
