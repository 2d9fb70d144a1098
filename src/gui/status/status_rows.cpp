/*
 * Keeps the tree behind the status page: five top nodes, partner nodes, job rows and message
 * leaves. Rows are found or created by partner key or job id, and nodes with a job index are
 * searched without a scan. Job, partner and time texts are not stored but computed from the row's
 * data by callbacks, so a change of data needs only a notice to the model. A job's partner row and
 * time row can share one data object, and the callbacks tell the two apart by the parent.
 */
#include "gui/status/status_rows.h"

#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

std::string FilesText(const TItemData_Job& job) {
    return Format(Tr("%d in / %d out"), job.filesIn, job.filesOut);
}

// A partner's data derives from `TItemData_Jobs`, so the first test alone would also accept
// partner nodes; the second rules them out.
bool DirectlyBelowTime(const TreeRow& row) {
    const TreeRow* parent = row.Parent();
    return parent && parent->Data<TItemData_Jobs>() && !parent->Data<TItemData_PartnerJobs>();
}

/// The caption and column texts of a job row, which follow its data.
std::optional<std::string> JobRowText(const TreeRow& row, int column) {
    const auto* job = row.Data<TItemData_Job>();
    if (!job)
        return std::nullopt;
    const bool belowTime = DirectlyBelowTime(row);
    const std::string l3 = L3TypeToString(job->l3Type);
    switch (column) {
    case 0: {
        std::string caption = StatusRows::TimeText(job->time);
        // Only a partner row without a key names the connection here. With number 555 and type
        // text X it reads "time (555|X)", without a number "time (X)". A time row has this in
        // column 1.
        if (!belowTime && job->keyCode.empty())
            caption += job->number.empty() ? " (" + l3 + ")" : " (" + job->number + "|" + l3 + ")";
        return caption;
    }
    case 1: {
        if (!belowTime)
            return std::string();
        // A number of blanks counts as none. `KeycodeToPartner` uses this text only when the key
        // is empty.
        const std::string number = Trim(job->number);
        return StatusRows::KeycodeToPartner(job->keyCode, number.empty() ? l3 : number + "|" + l3);
    }
    default: return FilesText(*job);
    }
}

std::string JobRowHint(const TreeRow& row, int column) {
    const auto* job = row.Data<TItemData_Job>();
    if (column != 2 || !job)
        return {};
    return Format(Tr("File received: %d\r\nFiles sent: %d"), job->filesIn, job->filesOut);
}

// Answers for column 2 only; caption and info are the fixed texts that `AddMessage` stores.
std::optional<std::string> MessageTimeText(const TreeRow& row, int column) {
    if (column != 2)
        return std::nullopt;
    const auto* data = row.Data<TItemData>();
    return data ? StatusRows::TimeText(data->time) : std::string();
}

std::optional<std::string> PartnerCaption(const TreeRow& row, int column) {
    if (column != 0)
        return std::nullopt;
    const auto* partner = row.Data<TItemData_PartnerJobs>();
    return partner ? StatusRows::KeycodeToPartner(partner->keyCode) : std::string();
}

// Strictly earlier, so rows of equal time rank as equal, and so does a row without data.
bool CompareTime(const TreeRow& a, const TreeRow& b) {
    const auto* first = a.Data<RowData>();
    const auto* second = b.Data<RowData>();
    return first && second && first->time < second->time;
}

/// The unknown partner first, then by name without regard to case.
bool ComparePartnerName(const TreeRow& a, const TreeRow& b) {
    const auto* first = a.Data<TItemData_PartnerJobs>();
    const auto* second = b.Data<TItemData_PartnerJobs>();
    const bool firstUnknown = first && first->keyCode.empty();
    const bool secondUnknown = second && second->keyCode.empty();
    if (firstUnknown != secondUnknown)
        return firstUnknown;
    // Compares the names as shown, so a deleted partner is sorted by its "Deleted partner" text.
    const auto name = [](const TreeRow& row) { return PartnerCaption(row, 0).value_or(""); };
    return CompareText(name(a), name(b)) < 0;
}

} // namespace

StatusRows::StatusRows(TreeListModel& model) : model_(model) {}

RowRef StatusRows::AddTop(const char* caption, Ico image) {
    return model_.Add(model_.Root(),
                      {.caption = Tr(caption), .image = image, .span = 2, .painter = RowPainter::header});
}

void StatusRows::InitFrame() {
    liLiveConnect_ = AddTop(TrNoop("Status"), Ico::status);
    liPartner_ = AddTop(TrNoop("Connections by partner"), Ico::connectionsByPartner);
    liTime_ = AddTop(TrNoop("Connections by time"), Ico::connectionsByTime);
    liGeneral_ = AddTop(TrNoop("General messages"), Ico::generalMessages);
    liEDIMsgs_ = AddTop(TrNoop("Last EDI messages"), Ico::edi);
    // The job index makes `FindJobItem` fast here and is also how `DirectlyBelowTime` and
    // `GetJobItem` recognise this node.
    model_.Update(*liTime_, [](RowContent& content) { content.data = std::make_shared<TItemData_Jobs>(); });
    model_.SetOrder(*liPartner_, ComparePartnerName);
    model_.SetOrder(*liTime_, CompareTime);
    model_.SetExpanded(*liLiveConnect_, true);
}

// Besides the tree, `unknownPartner` and `liUpdate_` own their rows and must be let go here. The
// five top holders get new rows in the next `InitFrame`.
void StatusRows::Clear() {
    lifeReferences.clear();
    protReferences.clear();
    errReferences.clear();
    unknownPartner.reset();
    liUpdate_.reset();
    model_.RemoveChildren(model_.Root());
}

// Renews only the stored captions of the top rows. The update row may be absent, hence the test
// for null. Message rows keep the text they were added with.
void StatusRows::Retranslate() {
    const std::pair<RowRef*, const char*> captions[] = {
        {&liLiveConnect_, TrNoop("Status")},        {&liPartner_, TrNoop("Connections by partner")},
        {&liTime_, TrNoop("Connections by time")},  {&liGeneral_, TrNoop("General messages")},
        {&liEDIMsgs_, TrNoop("Last EDI messages")}, {&liUpdate_, TrNoop("Update available")},
    };
    for (const auto& [row, caption] : captions)
        if (*row)
            model_.Update(**row, [&](RowContent& content) { content.caption = Tr(caption); });
}

// An empty key is a key like any other: it finds the node of the unknown partner.
TreeRow* StatusRows::FindPartnerItem(const std::string& keyCode, TreeRow& parent) {
    for (const RowRef& child : parent.Children())
        if (const auto* data = child->Data<TItemData_PartnerJobs>(); data && data->keyCode == keyCode)
            return child.get();
    return nullptr;
}

TreeRow& StatusRows::GetPartnerItem(const std::string& keyCode, TreeRow& parent) {
    if (TreeRow* found = FindPartnerItem(keyCode, parent))
        return *found;
    auto data = std::make_shared<TItemData_PartnerJobs>();
    // Set before the row is added, as both its caption and its place among the partners are
    // derived from the key.
    data->keyCode = keyCode;
    RowRef row = model_.Add(parent, {.image = Ico::partner, .span = 2, .text = PartnerCaption, .data = data});
    model_.SetOrder(*row, CompareTime);
    if (keyCode.empty() && !unknownPartner)
        unknownPartner = row;
    return *row;
}

// The index holds rows weakly, so an entry whose row is gone gives null, just like a missing one.
// The plain pointer stays valid only while the tree keeps the row. Parents without an index are
// scanned.
TreeRow* StatusRows::FindJobItem(TGPID id, TreeRow& parent) {
    if (auto* index = parent.Data<TItemData_Jobs>()) {
        const auto found = index->jobs.find(id);
        return found == index->jobs.end() ? nullptr : found->second.lock().get();
    }
    for (const RowRef& child : parent.Children())
        if (const auto* job = child->Data<TItemData_Job>(); job && job->jobId == id)
            return child.get();
    return nullptr;
}

// The row must have a parent: it is looked up in the parent's children by its own index.
RowRef StatusRows::Ref(const TreeRow& row) {
    return row.Parent()->Children()[static_cast<std::size_t>(row.Index())];
}

// Finds the job's row below the given parent or creates it. For an existing row `request.data` is
// ignored, and the time changes only if `updateTime` is set and the request carries a time that
// differs.
RowRef StatusRows::GetJobItem(const JobItemRequest& request) {
    if (TreeRow* found = FindJobItem(request.id, request.parent)) {
        auto* job = found->Data<TItemData_Job>();
        if (request.updateTime && job && request.time != DateTime() && request.time != job->time) {
            job->time = request.time;
            model_.Changed(*found);
            // A new time can change the row's rank, so it is placed again; while sorting is
            // blocked it stays where it is.
            if (!model_.SortingBlocked())
                model_.Move(*found, request.parent);
        }
        return Ref(*found);
    }
    // Data passed in is shared, not copied, and keeps its own time and id; `request.time` and
    // `request.id` fill only a new object.
    std::shared_ptr<TItemData_Job> data = request.data;
    if (!data) {
        data = std::make_shared<TItemData_Job>();
        data->time = request.time;
        data->jobId = request.id;
    }
    // A job counts as active while its connection is open or while the job list still holds it,
    // even between connections.
    const bool active = IdInLifeReferences(request.connection) || JobExists(request.id);
    const bool belowTime = request.parent.Data<TItemData_Jobs>() && !request.parent.Data<TItemData_PartnerJobs>();
    RowRef row = model_.Add(request.parent, {.marks = {active ? Ico::active : Ico::ok, Ico::none},
                                             .span = belowTime ? 1 : 2,
                                             .text = JobRowText,
                                             .hint = JobRowHint,
                                             .data = data});
    // Also replaces an entry whose row has gone.
    if (auto* index = request.parent.Data<TItemData_Jobs>())
        index->jobs[request.id] = row;
    return row;
}

// The time goes into the data, not into a text, so a message of today shows its date as well when
// it is drawn on a later day.
RowRef StatusRows::AddMessage(TreeRow& parent, std::string caption, std::string info, DateTime time, int span,
                              bool multiLine, TreeListModel::Place place) {
    auto data = std::make_shared<TItemData>();
    data->time = time;
    return model_.Add(parent,
                      {.caption = std::move(caption),
                       .texts = {std::move(info), ""},
                       .span = span,
                       .painter = multiLine ? RowPainter::multiLine : RowPainter::plain,
                       .text = MessageTimeText,
                       .data = data},
                      place);
}

// The index entry goes first, because parent and job id are read from the row. Only this row is
// removed; the job's row below the other node needs its own call.
void StatusRows::DeleteJobItem(TreeRow& row) {
    if (TreeRow* parent = row.Parent())
        if (auto* index = parent->Data<TItemData_Jobs>())
            if (const auto* job = row.Data<TItemData_Job>())
                index->jobs.erase(job->jobId);
    model_.Remove(row);
}

// Id 0 stands for no job, and without a job list no job exists.
bool StatusRows::JobExists(TGPID id) {
    const auto* jobs = FindService<TJobList>();
    return id != 0 && jobs && jobs->JobExists(id);
}

bool StatusRows::IdInLifeReferences(int connection) const {
    return connection != 0 && std::any_of(lifeReferences.begin(), lifeReferences.end(),
                                          [&](const auto& live) { return live->connection == connection; });
}

// A known key gives the partner's name, a key without a name the "Deleted partner" text with that
// key, and an empty key the unknown party, with `connType` in brackets if there is one.
std::string StatusRows::KeycodeToPartner(const std::string& keyCode, const std::string& connType) {
    std::string name = keyCode.empty() ? std::string() : Partners().KeyCodeToName(keyCode);
    if (!name.empty())
        return name;
    if (!keyCode.empty())
        return Format(Tr("Deleted partner (\"%s\")"), keyCode);
    name = Tr("Connection from unkown party");
    return connType.empty() ? name : name + " (" + connType + ")";
}

// An unset time gives an empty text. Times of today go without the date: at noon on the 5th, 09:00
// that day shows the time alone, 09:00 on the 4th date and time.
std::string StatusRows::TimeText(DateTime time) {
    if (time == DateTime())
        return {};
    return time.Date() == Now().Date() ? TimeToStr(time) : DateTimeToStr(time);
}

// A row that has gone is skipped, so callers need not check. `slot` must be a valid index into
// `marks`; job rows start with two.
void SetMark(TreeListModel& model, const WeakRow& row, Ico mark, std::size_t slot) {
    if (const RowRef held = row.lock())
        model.Update(*held, [&](RowContent& content) { content.marks[slot] = mark; });
}

} // namespace qx5
