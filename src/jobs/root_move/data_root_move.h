#pragma once

#include "platform/path.h"

#include <optional>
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

/// `stored` with the root `from` in place of `to`, when it is an absolute path inside `from`; its trailing
/// delimiter stays. A path with a placeholder follows its root by itself, and one outside `from` stays as it is.
std::optional<std::string> PathIntoRoot(std::string_view stored, const Path& from, const Path& to);

/// The stored paths of partner folders (every partner table of "$DBASE$"), of the files of jobs ("$DATA$\Jobs.dat")
/// and of the base folders, taken from the data root `from` into `to`. Stored files outside `from` stay as they are.
RootMove MoveStoredPaths(const Path& from, const Path& to);

/// Makes the data of this data root its own: when it was kept in another root last (a restore, or a copy of the
/// folder), the stored paths into that root are moved into this one. Then this root is recorded as the data's. Call it
/// before anything reads the partners or the jobs.
std::optional<RootMove> FollowDataRoot();

/// What the operator is told: the first line says where the data came from, each further one names a moved path.
std::vector<std::string> DescribeRootMove(const RootMove& move);

} // namespace qx5
