#include "jobs/list/job_file.h"

#include "jobs/list/tagged_values.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum TOdetJobState;
using enum TOdetJobType;

constexpr int kOldestVersion = 4;
constexpr double kMillisecondsPerDay = 24 * 60 * 60 * 1000.0;

struct StateCode {
    TOdetJobState state;
    int code;
};

constexpr StateCode kStateCodes[] = {
    {jsIdle, 0},
    {jsWaiting, 1},
    {jsExecuting, 2},
    {jsNeedsPreparing, 3},
    {jsLockedForEditing, -1},
    {jsPreparing, -2},
    {jsMoveToPrepError, -3},
    {jsPrepareError, -4},
    {jsMoveFromPrepError, -5},
    {jsExecFailed, -6},
};

int CodeOf(TOdetJobState state) {
    const auto found = std::ranges::find(kStateCodes, state, &StateCode::state);
    return found == std::end(kStateCodes) ? 0 : found->code;
}

TOdetJobState StateOf(int code) {
    const auto found = std::ranges::find(kStateCodes, code, &StateCode::code);
    return found == std::end(kStateCodes) ? jsIdle : found->state;
}

void WriteEntry(TaggedWriter& out, const JobFileEntry& entry, bool certificate) {
    if (certificate)
        out.Integer(static_cast<int>(entry.command));
    out.String((certificate ? entry.file.filename() : entry.file).native());
    out.String(GPIDToString(entry.gpid));
    if (certificate) {
        for (const std::string& text : {entry.sha1, entry.sfid, entry.description, entry.ownSFID})
            out.String(text);
    }
}

void WriteJob(TaggedWriter& out, const StoredJob& stored) {
    const JobRecord& job = stored.record;
    out.Integer(static_cast<int>(job.jobType));
    out.Float(job.startDateTime.ToSerial());
    out.Float(job.dtNextTry.ToSerial());
    out.Boolean(job.standingJob);
    out.Integer(static_cast<int>(job.loopFrequency));
    out.Float(static_cast<double>(job.loopIndivTime.count()) / kMillisecondsPerDay);
    out.String(job.keyCode);
    out.Integer(static_cast<int>(job.l3Type));
    out.Integer(job.tryCount);
    out.String(job.vrenJobNr);
    out.Integer(job.vipPriority);
    out.Integer(job.jobID);
    out.Integer(CodeOf(job.state));
    out.Boolean(job.jobPrepared);
    out.String(job.prepareError);
    if (job.jobType == AS2MDNJob)
        out.String(job.as2MdnUrl);
    out.Integer(std::ssize(stored.files));
    for (const JobFileEntry& entry : stored.files)
        WriteEntry(out, entry, job.jobType == OdetteCertJob);
}

template <typename Enum>
Enum ReadMember(TaggedReader& in, Enum last) {
    const int value = in.Integer();
    if (value < 0 || value > static_cast<int>(last))
        throw EStreamError(Format(Tr("Value %d is out of range."), value));
    return static_cast<Enum>(value);
}

JobFileEntry ReadEntry(TaggedReader& in, bool certificate) {
    JobFileEntry entry;
    if (certificate)
        entry.command = ReadMember(in, TFileLineCertCmd::certCommSetup);
    entry.file = in.String();
    entry.gpid = StringToGPIDDef(in.String(), 0);
    if (certificate) {
        for (std::string* text : {&entry.sha1, &entry.sfid, &entry.description, &entry.ownSFID})
            *text = in.String();
    }
    return entry;
}

StoredJob ReadJob(TaggedReader& in, int version) {
    StoredJob stored;
    JobRecord& job = stored.record;
    if (version > kOldestVersion)
        job.jobType = ReadMember(in, AS2MDNJob);
    job.startDateTime = DateTime::FromSerial(in.Float());
    job.dtNextTry = DateTime::FromSerial(in.Float());
    job.standingJob = in.Boolean();
    job.loopFrequency = ReadMember(in, TLoopFrequency::lfIndividual);
    job.loopIndivTime = DateTime::FromSerial(in.Float()) - DateTime();
    job.keyCode = in.String();
    job.l3Type = ReadMember(in, TL3Type::l3tFTP);
    job.tryCount = in.Integer();
    if (in.NextIsInteger())
        in.Integer(); // only older files have it
    job.vrenJobNr = in.String();
    job.vipPriority = in.Integer();
    job.jobID = in.Int64();
    job.state = StateOf(in.Integer());
    job.jobPrepared = in.Boolean();
    job.prepareError = in.String();
    if (job.jobType == AS2MDNJob)
        job.as2MdnUrl = in.String();
    for (int count = in.Integer(); count > 0; --count)
        stored.files.push_back(ReadEntry(in, job.jobType == OdetteCertJob));
    return stored;
}

} // namespace

Bytes WriteJobFile(const std::vector<StoredJob>& jobs) {
    TaggedWriter out;
    out.Integer(JoblistVersion);
    out.Tag(ValueTag::ListBegin);
    for (const StoredJob& job : jobs)
        WriteJob(out, job);
    out.Tag(ValueTag::ListEnd);
    return out.Data();
}

JobFileContent ReadJobFile(BytesView data) {
    JobFileContent content;
    try {
        TaggedReader in(data);
        if (!in.NextIsInteger())
            throw EStreamError(Tr("The file does not begin with the version of a job list."));
        const int version = in.Integer();
        if (version > 0 && version < kOldestVersion)
            return content;
        if (version <= 0 || version > JoblistVersion)
            throw EStreamError(Format(Tr("Value %d is out of range."), version));
        in.Expect(ValueTag::ListBegin);
        while (in.NextTag() != ValueTag::ListEnd)
            content.jobs.push_back(ReadJob(in, version));
    } catch (const EStreamError& error) {
        content.damage = error.what();
    }
    return content;
}

} // namespace qx5
