/*
 * Runs an updater factory on fake steps and compares what ran, in which order and what was logged.
 * Each test registers makers under group names, with or without prerequisites, executes a group
 * and then reads a shared journal into which the fakes write their names. Journal and fake
 * behaviour are static, because the factory creates the step objects itself and a test never holds
 * one; the fixture therefore resets both before a test begins.
 */
#include "common/support/core_fixture.h"
#include "updateqx/updater_factory.h"

namespace qx5 {
namespace {

using testing::ElementsAre;

/// What the fake steps did, in order.
std::vector<std::string> journal;

// The defaults describe a step that has work to do and succeeds, so a test sets just the flag it
// is about.
struct Behaviour {
    bool upToDate = false;
    bool verified = true;
};

// Each name makes a class of its own with its own static behaviour, so one fake can be steered
// without touching the others.
template <const char* Name>
class FakeStep final : public TUpdaterBase {
public:
    static inline Behaviour behaviour;

    bool IsUpToDate() override { return behaviour.upToDate; }
    void Execute() override { journal.push_back(Name); }
    bool Verify() override { return behaviour.verified; }
};

// Arrays with static storage, because a string literal cannot be a template argument.
constexpr char kA[] = "A", kB[] = "B", kC[] = "C", kD[] = "D";

template <const char* Name>
TUpdaterFactory::StepMaker Make() {
    return [] { return std::make_unique<FakeStep<Name>>(); };
}

class UpdaterFactoryTest : public test::CoreTest {
protected:
    UpdaterFactoryTest() {
        journal.clear();
        // Assigning empty braces brings back the member defaults, so verified becomes true again,
        // not false.
        for (Behaviour* behaviour :
             {&FakeStep<kA>::behaviour, &FakeStep<kB>::behaviour, &FakeStep<kC>::behaviour, &FakeStep<kD>::behaviour})
            *behaviour = {};
    }

    std::vector<std::string> StatusTexts() { return Log().Texts({TSWMessageType::smtStatus}); }

    TUpdaterFactory factory;
};

TEST_F(UpdaterFactoryTest, PrerequisitesRunFirstAndEveryStepOnce) {
    // As the message-log steps are registered: the one that others need comes last.
    factory.RegisterUpdate(Make<kA>(), "UpdateMsgLogDbf", "V4Updates", {"UpdateMsgLogDbf_MsgCount"});
    factory.RegisterUpdate(Make<kB>(), "IncrementsUpdate", "V4Updates", {});
    // The same prerequisite twice, in different case: A must still run once.
    factory.RegisterUpdate(Make<kC>(), "MsgListUpdate", "V4Updates", {"UpdateMsgLogDbf", "updatemsglogdbf"});
    factory.RegisterUpdate(Make<kD>(), "UpdateMsgLogDbf_MsgCount", "V4Updates", {});

    EXPECT_TRUE(factory.ExecuteGroup("v4updates"));
    // A is first in line but needs D, so D runs before it. B follows, C finds its prerequisite
    // done, and D's own turn has nothing left to do.
    EXPECT_THAT(journal, ElementsAre("D", "A", "B", "C"));
    const auto status = StatusTexts();
    ASSERT_FALSE(status.empty());
    // A step is announced before its prerequisites are run, so A's text comes first although D
    // executes first.
    EXPECT_EQ(status.front(), "Processing update \"UpdateMsgLogDbf\".");
    EXPECT_EQ(std::ranges::count(status, "Processing update \"UpdateMsgLogDbf_MsgCount\"."), 1);

    journal.clear();
    Log().Clear();
    // Steps that are done stay done in this factory: a second run neither executes nor logs
    // anything.
    EXPECT_TRUE(factory.ExecuteGroup("V4UPDATES"));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(UpdaterFactoryTest, GroupsIgnoreCaseAndStepsWithAListComeFirst) {
    factory.RegisterUpdate(Make<kA>(), "Import95DB", "Import95");
    factory.RegisterUpdate(Make<kB>(), "Import95Files", "import95");
    // An empty list differs from no list: C is registered last, yet runs before A and B.
    factory.RegisterUpdate(Make<kC>(), "Update95Import", "IMPORT95", {});
    EXPECT_THAT(factory.Groups(), ElementsAre("import95"));
    EXPECT_TRUE(factory.IsGroup("ImPort95"));
    EXPECT_TRUE(factory.ExecuteGroup("Import95"));
    EXPECT_THAT(journal, ElementsAre("C", "A", "B"));
}

TEST_F(UpdaterFactoryTest, AStepThatIsUpToDateIsDoneWithoutRunning) {
    FakeStep<kA>::behaviour.upToDate = true;
    factory.RegisterUpdate(Make<kA>(), "A", "g");
    EXPECT_TRUE(factory.ExecuteGroup("g"));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Log().Contains("Update not necessary."));
}

TEST_F(UpdaterFactoryTest, AFailedCheckEndsTheGroupAndMayRunAgain) {
    FakeStep<kA>::behaviour.verified = false;
    factory.RegisterUpdate(Make<kA>(), "A", "g");
    factory.RegisterUpdate(Make<kB>(), "B", "g");
    EXPECT_FALSE(factory.ExecuteGroup("g"));
    EXPECT_THAT(journal, ElementsAre("A"));
    EXPECT_THAT(Log().Errors(), ElementsAre("Update unsuccessful"));

    FakeStep<kA>::behaviour.verified = true;
    // A failed step is not marked as done, so A runs a second time, and B, which the failure had
    // held back, follows it.
    EXPECT_TRUE(factory.ExecuteGroup("g"));
    EXPECT_THAT(journal, ElementsAre("A", "A", "B"));
}

TEST_F(UpdaterFactoryTest, MissingPrerequisitesCyclesAndThrowingStepsFailTheGroup) {
    factory.RegisterUpdate(Make<kA>(), "A", "missing", {"Nowhere"});
    EXPECT_FALSE(factory.ExecuteGroup("missing"));
    // The error names the prerequisite that was not found, not the step that asked for it.
    EXPECT_THAT(Log().Errors(), ElementsAre("Error executing update item \"Nowhere\"."));

    // A cycle that does not pass through the step where the run began would recurse for ever.
    Log().Clear();
    factory.RegisterUpdate(Make<kB>(), "B", "cycle", {"C"});
    factory.RegisterUpdate(Make<kC>(), "C", "other", {"D"});
    factory.RegisterUpdate(Make<kD>(), "D", "other", {"C"});
    EXPECT_FALSE(factory.ExecuteGroup("cycle"));
    // The loop is C, D, C, but the error names B, where the run began.
    EXPECT_THAT(Log().Errors(), ElementsAre("Error: Cyclic dependency in \"B\"."));
    EXPECT_TRUE(journal.empty());

    Log().Clear();
    class Throwing final : public TUpdaterBase {
        bool IsUpToDate() override { return false; }
        void Execute() override { throw Exception("disk on fire"); }
        bool Verify() override { return true; }
    };
    factory.RegisterUpdate([] { return std::make_unique<Throwing>(); }, "T", "throws");
    // The exception does not leave ExecuteGroup; its text becomes the logged error.
    EXPECT_FALSE(factory.ExecuteGroup("throws"));
    EXPECT_THAT(Log().Errors(), ElementsAre("disk on fire"));
}

TEST_F(UpdaterFactoryTest, TheQuestionComesFromTheHostByGroup) {
    std::vector<std::string> asked;
    factory.SetOnGetQueryParams([&](const std::string& name, const std::string& group) -> QueryParamsHandler {
        asked.push_back(name + "/" + group);
        return {};
    });
    factory.RegisterUpdate(Make<kA>(), "A", "Import");
    EXPECT_TRUE(factory.ExecuteGroup("import"));
    // The step keeps its registered spelling, while the group arrives in lower case although it
    // was registered as "Import".
    EXPECT_THAT(asked, ElementsAre("A/import"));
}

} // namespace
} // namespace qx5
