#include "common/events/odette_interface.h"
#include "filterengine/model/filter_factory.h"
#include "oftp/support/session_fixture.h"
#include "platform/error.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using testing::HasSubstr;
using testing::Not;

/// One fault of each grade, as the places that catch everything meet them.
struct Fault {
    const char* name;
    std::function<void()> raise;
    TSWMessageType logged;
    std::string heading; ///< how the log begins the message
    std::string shown;   ///< how an operator's screen names the grade
};

const Fault kFaults[] = {
    {"peer", [] { throw EPeerFault("the partner sent half a record"); }, TSWMessageType::smtWarning,
     "The partner's data could not be processed: the partner sent half a record", "[partner]"},
    {"local", [] { throw EOSError("Cannot write \"Jobs.dat\"", ENOSPC); }, TSWMessageType::smtError,
     "Local error: Cannot write \"Jobs.dat\": No space left on device", "[local]"},
    {"bug", [] { throw std::out_of_range("index 7 of 3"); }, TSWMessageType::smtError, "Internal error: index 7 of 3",
     "[internal]"},
};

/// Throws whatever the test has set.
class Throwing final : public TFilterObject {
public:
    Throwing() : TFilterObject({}) {}
    static inline std::function<void()> raise;

private:
    TFilterResult Execute() override {
        raise();
        return TFilterResult::frOK;
    }
};

class FaultGrades : public test::OftpSession {
protected:
    FaultGrades() {
        AddPartners('5');
        FilterFactory().RegisterFilter<Throwing>("Throwing");
    }

    /// The message of the log that tells of the fault; it keeps the class and text for the maintainer.
    std::optional<TSWMessageData> Logged(const std::string& heading) {
        for (const TSWMessageData& message : Log().Messages())
            if (message.msgText.starts_with(heading))
                return message;
        return std::nullopt;
    }

    /// `heading` when the place names its work before the grade.
    void Judge(const Fault& fault, const std::string& outcome, const std::string& heading = {}) {
        const auto message = Logged(heading.empty() ? fault.heading : heading);
        ASSERT_TRUE(message) << testing::PrintToString(Log().Texts());
        EXPECT_EQ(message->messageType, fault.logged);
        EXPECT_THAT(message->msgText, HasSubstr(outcome));
        const auto* detail = std::get_if<std::vector<std::string>>(&message->extraData);
        ASSERT_TRUE(detail && !detail->empty());
        EXPECT_THAT(detail->front(), testing::StartsWith("[")) << "the class stays in the log's detail";
        // Only a bug brings its backtrace along.
        EXPECT_EQ(detail->size() > 1, std::string(fault.name) == "bug");
    }
};

TEST_F(FaultGrades, EachPlaceLogsAFaultByItsGradeAndSaysWhatBecameOfTheWork) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);

        // The job list: an observer of the list fails while a job is taken in.
        Log().Clear();
        const Subscription watch = JobList().AddActionHandler(false, [&](TJobListAction action, const TOdetJob&, bool) {
            if (action == TJobListAction::jlaJobInserted)
                fault.raise();
        });
        Step();
        const TGPID id = Insert(test::NewJob(remote, {"a"}));
        Judge(fault, Format("The job %s stays in the job list.", GPIDToString(id)),
              Format("Fatal error during job processing: %s", fault.shown));
        JobList().DeleteJob(TJobDeleteFiles::dontDelete, id);
        Step();

        // A session: its line breaks down in the middle.
        Log().Clear();
        reports.internal.clear();
        Call call;
        call.called.onWork = fault.raise;
        Exchange(call, Job({{"b", "b"}}));
        Judge(fault, "is ended; what it did not finish is tried again in the next one.");
        const auto shown = std::ranges::find_if(reports.internal, [&](const InternalErrorInfo& error) {
            return error.parts.Joined().starts_with(fault.shown);
        });
        ASSERT_NE(shown, reports.internal.end());
        EXPECT_THAT(shown->parts.Joined(), Not(HasSubstr("out_of_range"))) << "no class name for the operator";

        // The filter engine: a filter fails.
        Log().Clear();
        Throwing::raise = fault.raise;
        const TRunOnceData run = RunGraph("Q48|FILTERGRAPH|01\r\nIn : TFilter_DirectInput\r\nT : Throwing\r\nIn->T");
        EXPECT_EQ(run.result, TFilterGraphResult::fgrError);
        Judge(fault, "The filter \"T\" failed; its graph ends with an error.");
    }
}

} // namespace
} // namespace qx5
