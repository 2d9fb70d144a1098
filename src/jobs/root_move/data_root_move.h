#pragma once

#include "platform/path.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// A stored path that pointed into the data root that the data came from, and now points into this one.
struct MovedPath {
    std::string where; ///< the file that holds it, and the record or key
    std::string before;
    std::string after;
};

/// What following the data into another root did.
struct RootMove {
    Path from;
    Path to;
    std::vector<MovedPath> moved;
    std::vector<std::string> problems; ///< stores that could not be brought along, each with its reason
};

/// The path that `stored` is to become, if any; `where` names the store and the place in it for the operator.
using FollowPath = std::function<std::optional<std::string>(std::string_view stored, const std::string& where)>;

/// A store that the job list does not know of, such as the automation rules. `move` offers each of its stored paths
/// to the follower, keeps the answer in its place and writes the store when one changed; it throws when it cannot.
struct PathStore {
    Path file;
    std::function<void(const Path& file, const FollowPath& follow)> move;
};

/// `stored` with the root `from` in place of `to`, when it is an absolute path inside `from`; its trailing
/// delimiter stays. A path with a placeholder follows its root by itself, and one outside `from` stays as it is.
std::optional<std::string> PathIntoRoot(std::string_view stored, const Path& from, const Path& to);

/// The stored paths of partner folders (every partner table of "$DBASE$"), of the files of jobs ("$DATA$\Jobs.dat"),
/// of the base folders and of `stores` that exist, taken from the data root `from` into `to`. Stored files outside
/// `from` stay as they are. Per-file flags and sent registers name files of their own folder only, and mail settings
/// name no folder: they need nothing.
RootMove MoveStoredPaths(const Path& from, const Path& to, std::span<const PathStore> stores = {});

/// Makes the data of this data root its own: when it was kept in another root last (a restore, or a copy of the
/// folder), the stored paths into that root are moved into this one. This root is recorded as the data's once every
/// store is moved; while one could not be, each call tries again. Call it before anything reads the partners, the jobs
/// or the rules.
std::optional<RootMove> FollowDataRoot(std::span<const PathStore> stores = {});

/// What the operator is told: the first line says where the data came from, each further one names a moved path.
std::vector<std::string> DescribeRootMove(const RootMove& move);

} // namespace qx5
