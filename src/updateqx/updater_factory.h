#pragma once

#include "updateqx/update_step.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// The registered update steps, and the runs of their groups: prerequisites first, each step at most once in a
/// program's run.
class TUpdaterFactory {
public:
    using StepMaker = std::function<std::unique_ptr<TUpdaterBase>()>;
    /// Gives the folder question for a step, from its name and (lower-case) group; an empty handler for none.
    using QueryParamsSource = std::function<QueryParamsHandler(const std::string& name, const std::string& group)>;

    struct TUpdaterItem {
        StepMaker make;
        std::string name;  ///< as registered
        std::string group; ///< lower case
        std::vector<std::string> prerequisites;
        bool done = false;
    };

    /// A step without a prerequisite list. Such steps run after those with one, within their group.
    void RegisterUpdate(StepMaker make, std::string name, std::string_view group);
    /// A step with a prerequisite list, possibly empty; a prerequisite may be a step's name or a group.
    void RegisterUpdate(StepMaker make, std::string name, std::string_view group,
                        const std::vector<std::string>& prerequisites);

    /// Runs every step of the group. False when one failed: its message is in the log, and the later steps of the
    /// group did not run.
    bool ExecuteGroup(std::string_view group);

    bool IsGroup(std::string_view name) const;
    std::vector<TUpdaterItem*> ItemsOfGroup(std::string_view group);
    TUpdaterItem* FindItem(std::string_view name);
    const std::vector<std::string>& Groups() const { return groups_; }

    void SetOnGetQueryParams(QueryParamsSource source) { onGetQueryParams_ = std::move(source); }

private:
    TUpdaterItem& Add(StepMaker make, std::string name, std::string_view group, bool withList);
    /// Throws when the step or a prerequisite fails; false only for a missing step.
    bool ExecuteItem(TUpdaterItem* item, std::vector<const TUpdaterItem*>& path);
    void RunPrerequisite(const std::string& name, std::vector<const TUpdaterItem*>& path);

    std::vector<std::unique_ptr<TUpdaterItem>> withList_;    ///< in order of registration
    std::vector<std::unique_ptr<TUpdaterItem>> withoutList_; ///< in order of registration
    std::vector<std::string> groups_;                        ///< lower case, in order of first registration
    QueryParamsSource onGetQueryParams_;
};

/// The program's steps, registered in their fixed order.
TUpdaterFactory& UpdaterFactory();

} // namespace qx5
