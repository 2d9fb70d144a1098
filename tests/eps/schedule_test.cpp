#include "eps/batch_table.h"
#include "eps/placeholders.h"
#include "eps/timer_schedule.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using namespace batch_schedule;

TEST(BatchSchedule, MissingAndMalformedPositionsReadAsTheirDefaults) {
    struct Case {
        std::string timeFrame;
        int fromDay, toDay, fromHour, toHour;
        bool once;
    } cases[] = {
        {"", 0, 6, 0, 24, false},       {"3104  O", 3, 1, 4, 24, true}, {"79xx99", 0, 6, 0, 24, false},
        {"060024", 0, 6, 0, 24, false}, {"0625 8O", 0, 6, 0, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeFrame);
        EXPECT_EQ(FromDay(c.timeFrame), c.fromDay);
        EXPECT_EQ(ToDay(c.timeFrame), c.toDay);
        EXPECT_EQ(FromHour(c.timeFrame), c.fromHour);
        EXPECT_EQ(ToHour(c.timeFrame), c.toHour);
        EXPECT_EQ(OnceADay(c.timeFrame), c.once);
    }
}

TEST(BatchSchedule, WritingPadsClampsAndKeepsTheOtherPositions) {
    std::string timeFrame;
    SetFromHour(timeFrame, 30);
    EXPECT_EQ(timeFrame, "  24");
    SetFromHour(timeFrame, -1);
    SetOnceADay(timeFrame, true);
    SetToDay(timeFrame, 4);
    EXPECT_EQ(timeFrame, " 400  O");
    SetToHour(timeFrame, 6);
    SetOnceADay(timeFrame, false);
    EXPECT_EQ(timeFrame, " 40006 ");
}

TEST(BatchSchedule, FlagsAreNormalisedBeforeEveryAccess) {
    EXPECT_TRUE(GetFlag("TX", TBatchFlag::LogConsole));
    EXPECT_FALSE(GetFlag("TX", TBatchFlag::ExclusiveExec));
    std::string flags = "TX";
    SetFlag(flags, TBatchFlag::LogConsole, true);
    EXPECT_EQ(flags, "TFFFFFFFFF");
    SetFlag(flags, TBatchFlag::ExclusiveExec, true);
    EXPECT_EQ(flags, "TTFFFFFFFF");
}

TEST(BatchSchedule, NewKeysFollowTheHighestNumber) {
    EXPECT_EQ(HighestKeyNumber({"BT1", "BT7", "BTx"}, "BT"), 7);
    EXPECT_EQ(HighestKeyNumber({}, "BT"), 0);
}

DateTime At(int day, int hour, int minute = 0) {
    // 2026-12-28 is a Monday.
    return DateTime::From({.year = 2026, .month = 12, .day = 28, .hour = hour, .minute = minute}) +
           std::chrono::days(day - 1);
}

constexpr int Mon = 1, Tue = 2, Wed = 3, Fri = 5, Sat = 6;

TEST(TimerSchedule, NextRunsFollowWeekdaysWindowsAndMode) {
    using enum TTimerBatchItemUpdateMode;
    struct Case {
        std::string what;
        int dayFrom, dayTo;
        int interval, hourFrom, hourTo; ///< interval 0: once a day at hourFrom
        TTimerBatchItemUpdateMode mode;
        DateTime now, next;
    } cases[] = {
        {"hourly 8-17 set up on Saturday", Mon, Fri, 60, 8, 17, umInit, At(Sat, 10), At(Mon + 7, 8)},
        {"hourly 8-17 after a run at 16:30", Mon, Fri, 60, 8, 17, umNextExec, At(Mon, 16, 30), At(Tue, 8)},
        {"hourly 8-17 before the window", Mon, Fri, 60, 8, 17, umInit, At(Wed, 6), At(Wed, 8)},
        {"over midnight after Friday 6:00", Mon, Fri, 60, 22, 6, umNextExec, At(Fri, 6), At(Mon + 7, 22)},
        {"over midnight, Wednesday 3:00 is inside", Mon, Fri, 60, 22, 6, umInit, At(Wed, 3), At(Wed, 3)},
        {"over midnight, Wednesday noon waits", Mon, Fri, 60, 22, 6, umInit, At(Wed, 12), At(Wed, 22)},
        {"once at 10 from Saturday", Mon, Fri, 0, 10, 0, umInit, At(Sat, 8), At(Mon + 7, 10)},
        {"once at 10 from Tuesday 9:00", Mon, Fri, 0, 10, 0, umInit, At(Tue, 9), At(Tue, 10)},
        {"once at 10 from Tuesday 11:00", Mon, Fri, 0, 10, 0, umInit, At(Tue, 11), At(Wed, 10)},
        {"once at 10 after its run", Mon, Fri, 0, 10, 0, umNextExec, At(Fri, 10), At(Mon + 7, 10)},
        {"Friday to Tuesday wraps the week", Fri, Tue, 60, 0, 24, umInit, At(Wed, 9), At(Fri, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTimerBatchItem item("BT1");
        item.SetDays(c.dayFrom, c.dayTo);
        if (c.interval == 0)
            item.SetOnceADay(c.hourFrom, 0);
        else
            item.SetInterval(c.interval, c.hourFrom, c.hourTo);
        item.UpdateNextExec(c.mode, c.now);
        EXPECT_EQ(item.NextExec(), c.next);
    }
}

TEST(TimerSchedule, AShortenedIntervalStartsAgainFromNow) {
    TTimerBatchItem item("BT1");
    item.SetDays(1, 7);
    item.SetInterval(240, 0, 24);
    item.UpdateNextExec(TTimerBatchItemUpdateMode::umNextExec, At(Mon, 9));
    EXPECT_EQ(item.NextExec(), At(Mon, 13));
    EXPECT_EQ(item.LastExec(), At(Mon, 9));
    item.SetInterval(5, 0, 24);
    item.UpdateNextExec(TTimerBatchItemUpdateMode::umRefresh, At(Mon, 10));
    EXPECT_EQ(item.NextExec(), At(Mon, 10));
    // A refresh that changes nothing keeps the time.
    item.UpdateNextExec(TTimerBatchItemUpdateMode::umNextExec, At(Mon, 10));
    item.UpdateNextExec(TTimerBatchItemUpdateMode::umRefresh, At(Mon, 10, 1));
    EXPECT_EQ(item.NextExec(), At(Mon, 10, 5));
}

TEST(Placeholders, VariablesAreFilledByNameAndOutsideValuesStayOutOfTheScript) {
    ParamLines variables;
    variables.SetValue("FOLDER", "/srv/in");
    variables.SetValue("P1", "/srv/out");
    variables.SetValue("P2", "%VAR:P2%x");
    variables.SetValue("FILENAME", "$(touch x);.txt");
    const auto globals = [](const std::string& name) {
        return name == "COUNTER" ? std::string("7\n8") : name == "A.B" ? "dot" : name == "A_B" ? "underscore" : "";
    };
    struct Case {
        std::string line;
        PlaceholderTarget target;
        std::string filled;
    } cases[] = {
        {"cp %VAR:FOLDER%/*.txt %VAR:P1%", PlaceholderTarget::Script, "cp /srv/in/*.txt /srv/out"},
        {"%VAR:folder% %var:FOLDER%", PlaceholderTarget::Script, "/srv/in %var:FOLDER%"},
        {"[%VAR:NOSUCH%]", PlaceholderTarget::Script, "[]"},
        {"cp %VAR:FOLDER/a %GLOB:counter%", PlaceholderTarget::Script, "cp %VAR:FOLDER/a ${QX5_GLOB_COUNTER}"},
        {"%VAR:FOLDER", PlaceholderTarget::Script, "%VAR:FOLDER"},
        {"cat \"%VAR:FILENAME%\"", PlaceholderTarget::Script, "cat \"${QX5_FILENAME}\""},
        {"file=%VAR:FILENAME%", PlaceholderTarget::ParameterFile, "file=$(touch x);.txt"},
        {"%VAR:P2%", PlaceholderTarget::Script, "%VAR:P2%xxxxxxxxx"},
        {"%VAR:P1%" + std::string(300, 'z'), PlaceholderTarget::Script, "/srv/out" + std::string(300, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PlaceholderExpander expander(variables, {"FILENAME"}, globals);
        EXPECT_EQ(expander.Expand(c.line, c.target, true), c.filled);
    }
    PlaceholderExpander expander(variables, {"FILENAME"}, globals);
    expander.Expand("%VAR:FILENAME% %GLOB:COUNTER%", PlaceholderTarget::Script, true);
    EXPECT_EQ(expander.Expand("%GLOB:a.b% %GLOB:A_B% %GLOB:a.b%", PlaceholderTarget::Script, true),
              "${QX5_GLOB_A_B} ${QX5_GLOB_A_B_2} ${QX5_GLOB_A_B}");
    EXPECT_EQ(expander.Environment(), (std::vector<std::string>{"QX5_FILENAME=$(touch x);.txt", "QX5_GLOB_COUNTER=7\n8",
                                                                "QX5_GLOB_A_B=dot", "QX5_GLOB_A_B_2=underscore"}));
    EXPECT_THROW(expander.Expand("n=%GLOB:COUNTER%", PlaceholderTarget::ParameterFile, true), Exception);
}

} // namespace
} // namespace qx5::test
