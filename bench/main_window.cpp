// How long the main thread is busy at a stretch while the screens fill: the Folders page listing a folder of 100,000
// files, and the status page replaying a protocol of 100,000 jobs. A timer every 5 ms measures the longest gap.

#include "bench/support/measure.h"
#include "common/screens/interface_client.h"
#include "common/startup/odette_init.h"
#include "foundation/dates.h"
#include "gui/folders/folder_browser.h"
#include "gui/status/status_frame.h"
#include "gui/support/gui_fixture.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/main_loop.h"
#include "transferlog/main_protocol.h"

#include <QApplication>
#include <fstream>

using namespace qx5;

namespace {

constexpr int kItems = 100'000;

class Screens : public test::GuiTest {
public:
    void TestBody() override {}

    /// The longest stretch, in ms, in which the loop did not get to a 5 ms timer while `done` did not hold.
    double LongestBusy(const std::function<bool()>& done) {
        SteadyTime last = SteadyNow();
        double longest = 0;
        int ticks = 0;
        const auto timer = MainThread().StartTimer(std::chrono::milliseconds(5), [&] {
            const SteadyTime now = SteadyNow();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            ++ticks;
            last = now;
        });
        // The stretch that ended with `done` counts too: it shows at the timer's next turn.
        const bool finished =
            RunUntil(done, std::chrono::seconds(120)) && RunUntil([&, seen = ticks] { return ticks > seen; });
        MainThread().StopTimer(timer);
        if (!finished)
            throw Exception("The screen did not finish");
        return longest;
    }

    double Folder() {
        for (int i = 0; i < kItems; ++i)
            std::ofstream(partner_.inDir / Format("file%06d.edi", i)) << "x";
        FolderBrowser browser;
        browser.ReadPartnerList(TShowDirType::sdtIndir);
        return LongestBusy([&] { return browser.Idle() && browser.Files().Count() == kItems; });
    }

    /// With a screen that draws nothing, for what the replay itself costs.
    double ReplayAlone() {
        WriteProtocol();
        int begun = 0;
        TScreenEvents events;
        events.OnBeginConnection = [&](const ConnectionBegin&) { ++begun; };
        std::optional<TProtocolClient> client;
        StartStages();
        client.emplace(events);
        client->RequestReplay();
        return LongestBusy([&] { return begun >= kItems; });
    }

    void StartStages() {
        QXMainProtocol().Open();
        for (const auto stage : {TZazadiZAInitState::oisBeforeRegLoaded, TZazadiZAInitState::oisRegLoaded,
                                 TZazadiZAInitState::oisShowMain})
            OdetteInit().ExecuteInitOrFinalzeProcs(stage);
    }

    void WriteProtocol() {
        // Of today, so that the clean-up at the start keeps them.
        const std::string today = DateTimeToStrFmt("YYYY-MM-DD", Now());
        std::string lines;
        for (int job = 1; job <= kItems; ++job)
            lines += Format("<jobev ev=\"A\" time=\"%s 00:00:01\" id=\"%d\" partner=\"%s\">host</jobev>\r\n", today,
                            job, partner_.keyCode);
        PutFile("$LOG$\\QX-Protocol-Window.txt", lines);
    }

    double Replay() {
        WriteProtocol();
        StatusFrame frame;
        frame.RegisterStartup();
        // The stages only ask for the replay; it comes from the main loop, while the timer runs.
        StartStages();
        // Up to the end of the replay, when the page sorts its rows and resets its view once.
        return LongestBusy([&] {
            return frame.Rows().Time().Children().size() >= std::size_t{kItems} &&
                   !frame.Rows().Model().SortingBlocked();
        });
    }
};

} // namespace

int main() {
    test::TestApplication();
    {
        Screens screens;
        bench::ReportAmount("longest main-thread stretch while 100,000 files are listed", screens.Folder(), "ms", 100);
    }
    double alone = 0;
    {
        Screens screens;
        alone = screens.ReplayAlone();
        bench::ReportAmount("longest main-thread stretch of the replay to a screen that draws nothing", alone, "ms",
                            100);
    }
    {
        Screens screens;
        const double withPage = screens.Replay();
        bench::ReportAmount("longest main-thread stretch while 100,000 jobs are replayed", withPage, "ms", 100);
        // The ratio is reported in seconds.
        bench::ReportRatio("the status page's replay against the replay alone", withPage / 1000, alone / 1000, 3);
    }
}
