#pragma once

#include "gui/varnwick/jobs_tree.h"

#include <deque>
#include <functional>
#include <mutex>
#include <variant>

class QObject;

namespace qx5 {

class AnalyserSession;

/// Brings what the analyser's readers and its search report on their threads to the main loop, a portion a turn,
/// and into the jobs tree and the session.
class AnalyserFeed {
public:
    struct FilterFound {
        int run;
        TGPID job;
    };
    struct FilterDone {
        int run;
    };
    struct LoadDone {
        int load;
        std::int64_t offset;
        bool complete;
    };
    struct LoadProgress {
        int load;
        std::int64_t position;
        std::int64_t steps;
    };
    using Pending = std::variant<analysis::TLoadNotice, FilterFound, FilterDone, LoadDone, LoadProgress>;

    /// What the window does about what arrives.
    struct Hooks {
        std::function<void()> partnersChanged; ///< a job may bring a partner that the filter's menu lacks
        std::function<void()> detailsDue;      ///< the selected job changed
        std::function<void()> selectedGone;    ///< the selected job was removed
        std::function<void(int value, int maximum)> progress;
    };

    /// The main loop is `context`'s.
    AnalyserFeed(QObject& context, AnalyserSession& session, JobsTree& jobs, Hooks hooks);

    /// On any thread.
    void Post(Pending pending);

private:
    void Drain();
    /// Gives whether the selected job's details are to be shown again.
    bool Handle(const analysis::TLoadNotice& notice, const JobsTree::JobLook& look);
    void Handle(const LoadProgress& progress);

    QObject& context_;
    AnalyserSession& session_;
    JobsTree& jobs_;
    Hooks hooks_;
    std::mutex sync_;
    std::deque<Pending> queue_;
    bool drainPosted_ = false;
};

} // namespace qx5
