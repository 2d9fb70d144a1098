/*
 * Tests which instance of a web module a lookup hands out, when the instance turns idle again and
 * what a refused lookup leaves behind. The fixture registers two path prefixes, and the factory of
 * "/user" counts what it builds, so a test can tell a reused instance from a new one. A lease from
 * Take keeps its instance in use until it is released or destroyed; Pool then shows the numbers.
 * The last test stands apart and covers the cache of parsed language files.
 */
#include "common/support/core_fixture.h"
#include "support/files.h"
#include "web/language_files.h"
#include "web/module_controller.h"

#include <gmock/gmock.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace qx5 {
namespace {

class ModulePool : public ::testing::Test {
protected:
    ModulePool() {
        controller_.RegisterModule({"/user", TLoginType::ltNone, [this](WebContext& context) {
                                        ++made_;
                                        return std::make_unique<TServerModule>(context, "/user");
                                    }});
        controller_.RegisterModule({"/partnerdb", TLoginType::ltFatalFail, [](WebContext& context) {
                                        return std::make_unique<TServerModule>(context, "/partnerdb");
                                    }});
    }

    TModuleController::Lease Take(std::string path) { return controller_.GetModule(path, false); }

    test::CoreServices core_;
    TServerSessionController sessions_;
    // The context is given controller_ before that member is built, because the controller in turn
    // needs the context. Both use sessions_, so it has to stay declared above them.
    WebContext context_{{}, {}, Milliseconds(1200000), sessions_, controller_, nullptr};
    TModuleController controller_{context_};
    // Atomic, because the burst test runs the factory in many threads at once.
    std::atomic<int> made_ = 0;
};

TEST_F(ModulePool, ANestedLookupOfOneThreadSharesTheInstanceAndOnlyTheLastReleaseMakesItIdle) {
    TModuleController::Lease outer = Take("/user/loginform");
    TModuleController::Lease inner = Take("/user/menuitem");
    EXPECT_EQ(&*outer, &*inner);
    inner.Release();
    EXPECT_EQ(controller_.Pool("/user").inUse, 1);
    outer.Release();
    EXPECT_EQ(controller_.Pool("/user").idle, 1);
    // Both temporary leases live until the comparison ends, so the second lookup is nested in the
    // first, as above.
    EXPECT_EQ(&*Take("/user/x"), &*Take("/user/y")) << "the idle instance is taken again";
    EXPECT_EQ(made_, 1);
}

TEST_F(ModulePool, ABurstGetsAnInstanceEachAndLeavesFiveIdle) {
    constexpr int kThreads = 24;
    std::barrier together(kThreads);
    std::vector<const TServerModule*> seen(kThreads);
    {
        std::vector<std::jthread> requests;
        for (int n = 0; n < kThreads; ++n) {
            requests.emplace_back([&, n] {
                TModuleController::Lease lease = Take("/user/loginform");
                seen[n] = &*lease;
                together.arrive_and_wait(); // all hold theirs at once
            });
        }
    }
    std::ranges::sort(seen);
    EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end()) << "no instance served two requests at once";
    EXPECT_EQ(made_, kThreads);
    // 24 instances come back at nearly the same time, but the pool keeps no more than its limit.
    EXPECT_EQ(controller_.Pool("/user").idle, TModuleController::kMaxCachedModules);
    EXPECT_EQ(controller_.Pool("/user").inUse, 0);
}

TEST_F(ModulePool, AGuestIsRefusedAModuleThatNeedsALoginAndHoldsNoInstanceOfIt) {
    const SessionBinding guest(sessions_, "GGGGGGGGGGGGGGG");
    try {
        Take("/partnerdb/dir");
        ADD_FAILURE() << "no 403";
    } catch (const EODHTTPException& error) {
        EXPECT_EQ(error.ResponseNo(), 403);
    }
    // The sum covers both ways to leave a trace: an instance still leased and one built and then
    // put aside.
    EXPECT_EQ(controller_.Pool("/partnerdb").inUse + controller_.Pool("/partnerdb").idle, 0);
}

TEST(LanguageFiles, AFileIsReadOnceAndAgainWhenItChanges) {
    const test::TempDir folder;
    const Path file = folder / "lang_en.xml";
    test::Spit(file, R"(<language><module id="/user"><rs id="menu">Log in</rs></module></language>)");
    LanguageFiles files;
    const auto first = files.Get(file, "/user");
    EXPECT_EQ(first, files.Get(file, "/user"));
    EXPECT_EQ(first->module.Child("rs").Text(), "Log in");
    // A module that the file does not list gives an empty node, while a missing file throws, as
    // the last line shows.
    EXPECT_FALSE(files.Get(file, "/edi")->module);

    // The new text is one byte longer, so the file's size differs even if both writes get the same
    // file time.
    test::Spit(file, R"(<language><module id="/user"><rs id="menu">Sign in</rs></module></language>)");
    EXPECT_EQ(files.Get(file, "/user")->module.Child("rs").Text(), "Sign in");
    EXPECT_EQ(first->module.Child("rs").Text(), "Log in") << "a page still using the old texts keeps them";
    EXPECT_THROW(files.Get(folder / "lang_de.xml", "/user"), Exception);
}

} // namespace
} // namespace qx5
