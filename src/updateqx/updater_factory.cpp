#include "updateqx/updater_factory.h"

#include "common/oplog/sys_watch.h"
#include "platform/services.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

std::string LowerCase(std::string_view text) {
    return AnsiLowerCase(std::string(text));
}

} // namespace

std::optional<std::string> TUpdaterBase::AskFolder(const char* missingHandlerText) const {
    if (!onQueryParams)
        throw Exception(missingHandlerText);
    TQueryStringParams params;
    onQueryParams(params);
    if (params.cancelled)
        return std::nullopt;
    while (params.value.size() > 1 && params.value.back() == '/')
        params.value.pop_back();
    return params.value;
}

TUpdaterFactory::TUpdaterItem& TUpdaterFactory::Add(StepMaker make, std::string name, std::string_view group,
                                                    bool withList) {
    auto item = std::make_unique<TUpdaterItem>();
    item->make = std::move(make);
    item->name = std::move(name);
    item->group = LowerCase(group);
    if (std::ranges::find(groups_, item->group) == groups_.end())
        groups_.push_back(item->group);
    auto& list = withList ? withList_ : withoutList_;
    list.push_back(std::move(item));
    return *list.back();
}

void TUpdaterFactory::RegisterUpdate(StepMaker make, std::string name, std::string_view group) {
    Add(std::move(make), std::move(name), group, false);
}

void TUpdaterFactory::RegisterUpdate(StepMaker make, std::string name, std::string_view group,
                                     const std::vector<std::string>& prerequisites) {
    TUpdaterItem& item = Add(std::move(make), std::move(name), group, true);
    for (const std::string& prerequisite : prerequisites) {
        const bool known = std::ranges::any_of(
            item.prerequisites, [&](const std::string& present) { return SameText(present, prerequisite); });
        if (!known)
            item.prerequisites.push_back(prerequisite);
    }
}

bool TUpdaterFactory::IsGroup(std::string_view name) const {
    return std::ranges::find(groups_, LowerCase(name)) != groups_.end();
}

std::vector<TUpdaterFactory::TUpdaterItem*> TUpdaterFactory::ItemsOfGroup(std::string_view group) {
    const std::string wanted = LowerCase(group);
    std::vector<TUpdaterItem*> items;
    for (const auto& item : withList_)
        if (item->group == wanted)
            items.push_back(item.get());
    return items;
}

TUpdaterFactory::TUpdaterItem* TUpdaterFactory::FindItem(std::string_view name) {
    const auto found = std::ranges::find_if(withList_, [&](const auto& item) { return item->name == name; });
    return found == withList_.end() ? nullptr : found->get();
}

bool TUpdaterFactory::ExecuteGroup(std::string_view group) {
    const std::string wanted = LowerCase(group);
    try {
        for (const auto* list : {&withList_, &withoutList_})
            for (const auto& item : *list)
                if (item->group == wanted) {
                    std::vector<const TUpdaterItem*> path;
                    ExecuteItem(item.get(), path);
                }
        return true;
    } catch (const ESysWatchException&) {
        return false; // logged already
    } catch (const std::exception& error) {
        SysWatch().Error(error.what());
        return false;
    }
}

bool TUpdaterFactory::ExecuteItem(TUpdaterItem* item, std::vector<const TUpdaterItem*>& path) {
    if (!item)
        return false;
    // Any step met again on the way down is a cycle, not only the one the run began with: it would recurse for ever.
    if (std::ranges::find(path, item) != path.end())
        SysWatch().RaiseError(Format("Error: Cyclic dependency in \"%s\".", path.front()->name));
    if (item->done)
        return true;
    SysWatch().Status(Format(TrUpdater("Processing update \"%s\"."), item->name));
    const std::unique_ptr<TUpdaterBase> step = item->make();
    path.push_back(item);
    for (const std::string& name : item->prerequisites)
        RunPrerequisite(name, path);
    path.pop_back();

    if (onGetQueryParams_)
        step->onQueryParams = onGetQueryParams_(item->name, item->group);
    if (step->IsUpToDate()) {
        item->done = true;
        SysWatch().Status(TrUpdater("Update not necessary."));
        return true;
    }
    SysWatch().Status(TrUpdater("Executing update"));
    step->Execute();
    if (!step->Verify())
        SysWatch().RaiseError(TrUpdater("Update unsuccessful"));
    SysWatch().Status(TrUpdater("Update successful"));
    item->done = true;
    return true;
}

void TUpdaterFactory::RunPrerequisite(const std::string& name, std::vector<const TUpdaterItem*>& path) {
    const auto fail = [](const std::string& failed) {
        SysWatch().RaiseError(Format(TrUpdater("Error executing update item \"%s\"."), failed));
    };
    if (IsGroup(name)) {
        for (TUpdaterItem* member : ItemsOfGroup(name))
            if (!ExecuteItem(member, path))
                fail(member->name);
    } else if (!ExecuteItem(FindItem(name), path)) {
        fail(name);
    }
}

TUpdaterFactory& UpdaterFactory() {
    return Service<TUpdaterFactory>();
}

} // namespace qx5
