/*
 * Checks the rules that tie the settings of several ISDN controllers together, such as how a
 * change to one shifts the priority, default or activity of another. Most tests build a
 * `TISDNController` from a list of channel counts, one for each controller, numbered from 1. The
 * first two go through `RegisterCapi` and a stage of the program start instead, and look at the
 * shared manager and the log. Saved values travel from a `TISDNContRegistry` through the settings
 * and a restart into a new object.
 */
#include "oftp/capi/isdn_controller.h"

#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_settings.h"
#include "oftp/capi/register_capi.h"
#include "oftp/support/test_capi.h"

#include <cstdlib>

namespace qx5::oftp {
namespace {

using IsdnController = test::CoreTest;

struct Expected {
    bool active, isDefault;
    int priority, channels;
};

// The first entry stands for controller 1. Controllers beyond the end of the list are not checked.
void ExpectControllers(const TISDNController& c, std::initializer_list<Expected> expected) {
    int i = 0;
    for (const Expected& e : expected) {
        ++i;
        EXPECT_EQ(c.GetActive(i), e.active) << "controller " << i;
        EXPECT_EQ(c.GetDefault(i), e.isDefault) << "controller " << i;
        EXPECT_EQ(c.GetPriority(i), e.priority) << "controller " << i;
        EXPECT_EQ(c.GetMaxChannel(i), e.channels) << "controller " << i;
    }
}

TEST_F(IsdnController, FirstStartUsesTheFirstControllerAndWarns) {
    const test::TestCapi capi({.controllers = 2, .channels = 2});
    // The variable is needed only while `RegisterCapi` runs, and is removed right after it so that
    // later tests do not inherit it.
    ASSERT_EQ(setenv(kCapiLibraryVariable, test::TestCapi::LibraryPath().c_str(), 1), 0);
    RegisterCapi(GetServices());
    unsetenv(kCapiLibraryVariable);
    OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisBeforeRegLoaded);

    ASSERT_NE(ISDNManager(), nullptr);
    const TISDNController& manager = *ISDNManager();
    // The second controller is inactive but still holds a priority, so each number from 1 to 2
    // leads to a controller.
    ExpectControllers(manager, {{true, true, 1, 2}, {false, false, 2, 2}});
    EXPECT_FALSE(manager.bLoadedFromReg());
    EXPECT_EQ(manager.DefaultController(), 1);
    EXPECT_EQ(manager.FindByPriority(2), 2);
    // 0 stands for no controller, as the numbering starts at 1.
    EXPECT_EQ(manager.FindByPriority(3), 0);
    EXPECT_TRUE(Log().Contains("Error loading ISDN controller settings. Check settings manually and restart !QX5."));
}

TEST_F(IsdnController, WithoutCapiOneWarningSaysWhy) {
    const Path missing = Root() / "libcapi20.so.3";
    ASSERT_EQ(setenv(kCapiLibraryVariable, missing.c_str(), 1), 0);
    RegisterCapi(GetServices());
    unsetenv(kCapiLibraryVariable);
    EXPECT_FALSE(CapiInfo().cAvailable());
    EXPECT_EQ(ISDNManager(), nullptr);
    // The start tells it, where the transfer protocol takes the warnings of the start.
    EXPECT_TRUE(Log().Warnings().empty());
    OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisBeforeRegLoaded);
    const auto warnings = Log().Warnings();
    // Counting catches a second warning about the same cause, which the two `Contains` checks
    // below would let pass.
    ASSERT_EQ(std::ranges::count_if(warnings, [](const std::string& w) { return w.find("ISDN") != w.npos; }), 1);
    EXPECT_TRUE(Log().Contains("OFTP/ISDN: Listening disabled as no CAPI was found on system."));
    EXPECT_TRUE(Log().Contains(missing.string()));
}

TEST_F(IsdnController, PrioritiesFollowTheActiveControllers) {
    TISDNController c({2, 2, 2});
    c.SetActive(2, true);
    ExpectControllers(c, {{true, true, 1, 2}, {true, false, 2, 2}, {false, false, 3, 2}});
    // An inactive controller moves behind the active ones. The order 1, 2, 3 becomes 2, 1, 3:
    // controller 2 rises to the front, and 1 stays ahead of 3.
    c.SetActive(1, false);
    EXPECT_EQ(c.GetPriority(2), 1);
    EXPECT_EQ(c.GetPriority(1), 2);
    EXPECT_EQ(c.GetPriority(3), 3);

    // Moving one shifts those between; the priorities stay 1 to 3, whatever is asked.
    c.SetPriority(3, 1);
    EXPECT_EQ(c.FindByPriority(1), 3);
    EXPECT_EQ(c.FindByPriority(2), 2);
    EXPECT_EQ(c.FindByPriority(3), 1);
    c.SetPriority(3, 9);
    EXPECT_EQ(c.FindByPriority(3), 3);
    EXPECT_EQ(c.FindByPriority(1), 2);
    EXPECT_EQ(c.FindByPriority(2), 1);
}

TEST_F(IsdnController, ChannelsAndReservationsStayWithinTheController) {
    TISDNController c({2});
    c.SetMaxChannel(1, 5);
    EXPECT_EQ(c.GetMaxChannel(1), 2);
    c.SetReservedOut(1, 1);
    // Both reservations share the two channels. Reserving 2 for incoming calls leaves none, so the
    // outgoing reservation drops from 1 to 0.
    c.SetReservedIn(1, 2);
    EXPECT_EQ(c.GetReservedIn(1), 2);
    EXPECT_EQ(c.GetReservedOut(1), 0);
    c.SetReservedIn(1, 3);
    EXPECT_EQ(c.GetReservedIn(1), 2) << "more than the channels is ignored";
    // Fewer channels pull the reservation down with them, from 2 to 1.
    c.SetMaxChannel(1, 1);
    EXPECT_EQ(c.GetReservedIn(1), 1);
    // Controllers that are not there read as unused and take nothing.
    c.SetActive(5, true);
    EXPECT_FALSE(c.GetActive(5));
    EXPECT_EQ(c.GetMaxChannel(0), 0);
}

TEST_F(IsdnController, TheDefaultMovesAndIsAlwaysActive) {
    TISDNController c({2, 2, 2});
    // The default cannot just be given up: it passes to controller 2, which is switched on for it.
    c.SetDefault(1, false);
    EXPECT_EQ(c.DefaultController(), 2);
    EXPECT_TRUE(c.GetActive(2));
    EXPECT_FALSE(c.GetDefault(1));

    // A default needs at least one channel, so the 0 set here is raised to 1 when controller 3
    // becomes the default.
    c.SetMaxChannel(3, 0);
    c.SetDefault(3, true);
    EXPECT_EQ(c.DefaultController(), 3);
    EXPECT_FALSE(c.GetDefault(2));
    EXPECT_TRUE(c.GetActive(3));
    EXPECT_EQ(c.GetMaxChannel(3), 1);
}

TEST_F(IsdnController, SavedSettingsAreReadBack) {
    {
        TISDNContRegistry page({2, 2});
        page.SetActive(2, true);
        page.SetNumber(1, "4711");
        page.SetNumber(2, "4712");
        page.SetPriority(2, 1);
        page.SetReservedIn(2, 1);
        page.SetDefault(2, true);
        EXPECT_EQ(page.GetPhysicalMax(2), 2);
        page.Save();
    }
    EXPECT_EQ(Settings().GetGlobalDef("System|ISDN2|Number", std::string()), "4712");
    // The values below should come from what was saved, not from the objects above.
    Restart();
    const TISDNController c({2, 2});
    EXPECT_TRUE(c.bLoadedFromReg());
    // Controller 1 stays active but has lost both the default and the first priority to controller
    // 2.
    ExpectControllers(c, {{true, false, 2, 2}, {true, true, 1, 2}});
    EXPECT_EQ(c.GetReservedIn(2), 1);
    EXPECT_EQ(c.GetNumber(1), "4711");
    EXPECT_EQ(c.DefaultController(), 2);

    // An active controller without a number is worth the warning.
    Settings().SetGlobalSetting("System|ISDN1|Number", std::string());
    // The stored values are still there; the empty number of the active controller 1 alone turns
    // the flag to false.
    EXPECT_FALSE(TISDNController({2, 2}).bLoadedFromReg());
}

TEST_F(IsdnController, NumbersNeverSetAreNotDialled) {
    EXPECT_EQ(ReadIsdnOwnNumbers().msn, "");
    EXPECT_EQ(ReadIsdnOwnNumbers().pbxPrefix, "");
    Settings().Set(kOwnMSN, std::string(" 4567 "));
    Settings().Set(kPBXPrefix, std::string("0"));
    // Blanks around a stored number are removed before it is used.
    EXPECT_EQ(ReadIsdnOwnNumbers().msn, "4567");
    EXPECT_EQ(ReadIsdnOwnNumbers().pbxPrefix, "0");
    EXPECT_EQ(ReadIsdnOwnNumbers().externalNumber, "");

    TISDNController c({2});
    // Text without digits must not reach the dialling, so it reads as no number.
    c.SetNumber(1, "n/a");
    EXPECT_EQ(c.GetDialNumber(1), "");
}

} // namespace
} // namespace qx5::oftp
