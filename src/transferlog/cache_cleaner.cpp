/*
 * Streams the protocol through a `Cleaner`, which gathers the lines of each job and decides on the
 * whole job once it ends or the input is over. A kept job is written in one piece; a dropped one
 * is reported to the callback. The result goes to a `DurableFile`, which is committed only after
 * the remaining jobs and the EDI lines are out.
 */
#include "transferlog/cache_cleaner.h"

#include "common/oplog/sys_watch.h"
#include "foundation/buffered_streams.h"
#include "platform/durable_file.h"
#include "transferlog/protocol_reader.h"

#include <deque>
#include <map>

namespace qx5 {
namespace {

constexpr std::size_t kEdiLinesKept = 200;

class Cleaner {
public:
    Cleaner(Sink& output, DateTime limit, const JobDropped& onDropped)
        : output_(output), limit_(limit), onDropped_(onDropped) {}

    void Take(const ProtocolElement& element) {
        // EDI messages belong to no job here; they wait in their own queue and `Finish` writes
        // them after all jobs.
        if (element.nodeType == TProtocolNodeType::pnSysWatchEvent && element.swOp.starts_with("BASE|EDI")) {
            ediLines_.push_back(element.xmlLine + "\r\n");
            if (ediLines_.size() > kEdiLinesKept)
                ediLines_.pop_front();
            return;
        }
        const TGPID jobId = element.GetJobID();
        // Lines without a positive job id are judged one by one by their own time, and old ones go
        // without a call to `onDropped_`. Lines of real jobs must all be gathered, since a later
        // line can still save the job.
        if (jobId <= 0 && element.dateTime <= limit_)
            return;
        Job& job = jobs_[jobId];
        job.lines.append(element.xmlLine).append("\r\n");
        job.lastTime = element.dateTime;
        job.keyCode = element.partner;
        if (element.eventType == JobEvent::JOBEV_EndConnSuccess) {
            Settle(jobId, job);
            // Frees the lines early. Jobs without this event stay in memory until `Finish`, which
            // settles them in order of id.
            jobs_.erase(jobId);
        }
    }

    void Finish() {
        for (const auto& [jobId, job] : jobs_)
            Settle(jobId, job);
        for (const std::string& line : ediLines_)
            output_.Write(line);
        output_.Flush();
    }

private:
    struct Job {
        std::string lines;
        DateTime lastTime;
        std::string keyCode;
    };

    void Settle(TGPID jobId, const Job& job) {
        // A job last heard of exactly at `limit_` is dropped.
        if (job.lastTime > limit_)
            return output_.Write(job.lines);
        try {
            onDropped_(job.keyCode, jobId);
        } catch (const std::exception& error) {
            // A failing callback is only logged; the job stays dropped and the cleanup goes on.
            SysWatch().Warning(Format(Tr("Error during protocol cleanup: \"%s\""), error.what()));
        }
    }

    BufferedSink output_;
    const DateTime limit_;
    // Only a reference, so the caller's function must outlive the cleaner.
    const JobDropped& onDropped_;
    std::map<TGPID, Job> jobs_;
    std::deque<std::string> ediLines_;
};

} // namespace

void CleanProtocolFile(const Path& file, DateTime limit, const JobDropped& onDropped) {
    const auto operation = SysWatch().BeginOperation("PROTCLEANUP");
    try {
        DurableFile cleaned(file);
        Cleaner cleaner(cleaned, limit, onDropped);
        // Still true if `Take` throws, as the reset below it is then skipped. This tells a failed
        // write from a failed read: the first is thrown on and skips `Commit`, the second keeps
        // what was read so far.
        bool writing = false;
        try {
            TProtocolSAXReader([&](const ProtocolElement& element) {
                writing = true;
                cleaner.Take(element);
                writing = false;
                return true;
            }).Load(file);
        } catch (const Exception& error) {
            // What could be read is kept; but a full disk must leave the file as it is.
            if (writing)
                throw;
            SysWatch().ErrorFmt(Tr("Error loading screen protocol: %s\r\nProtocol truncated."), error.what());
        }
        cleaner.Finish();
        cleaned.Commit();
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(Tr("Screen protocol cleanup failed: %s"), error.what());
    }
}

} // namespace qx5
