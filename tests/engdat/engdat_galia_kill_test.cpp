#include "common/support/core_fixture.h"
#include "engdat/engdat_manager.h"
#include "foundation/text.h"
#include "platform/file_stream.h"
#include "platform/system/process.h"
#include "support/wait.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

constexpr char kChildStore[] = "QX5_GALIA_CHILD_STORE";
constexpr int kBuilders = 4;

/// The numbers a builder of the child has taken, one a line, each written once its reservation has returned.
Path Report(const Path& store, int builder) {
    return Path(store.native() + ".taken" + std::to_string(builder));
}

std::vector<std::uint64_t> Reported(const Path& store) {
    std::vector<std::uint64_t> numbers;
    for (int builder = 0; builder < kBuilders; ++builder)
        if (std::filesystem::exists(Report(store, builder)))
            for (const std::string& line : SplitLines(Slurp(Report(store, builder))))
                if (!line.empty())
                    numbers.push_back(std::stoull(line));
    return numbers;
}

// Runs only as the child of the test below: parallel builders reserve numbers until the process is killed.
TEST(EngdatGaliaChild, ReservesUntilKilled) {
    const char* store = std::getenv(kChildStore);
    if (!store)
        GTEST_SKIP() << "only as a child process";
    // Its data root lies in the parent's, which goes with the parent's test: a killed process removes nothing.
    CoreServices services(Path(store).parent_path() / "child");
    TEngdatManager manager{Path(store)};
    std::vector<std::jthread> builders;
    for (int builder = 0; builder < kBuilders; ++builder)
        builders.emplace_back([&manager, store, builder] {
            TFileStreamEx report(Report(Path(store), builder), FileMode::Create);
            for (;;)
                report.Write(std::to_string(manager.ReserveGaliaCounter("P1")) + "\n");
        });
}

class EngdatGaliaKill : public CoreTest {};

TEST_F(EngdatGaliaKill, NumbersStayDistinctAcrossAKill) {
    const Path store = Root() / "EngdatDB.xml";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = Reported(store).size();
        Process child({"/proc/self/exe", "--gtest_filter=EngdatGaliaChild.*"},
                      {.environment = {std::string(kChildStore) + "=" + store.native()}});
        // Killed in the middle of its builds, while every builder is reserving.
        ASSERT_TRUE(WaitUntil([&] { return Reported(store).size() >= before + 200; }, std::chrono::seconds(60)));
        ASSERT_EQ(::kill(child.Id(), SIGKILL), 0);
        EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    }
    const std::vector<std::uint64_t> taken = Reported(store);
    const std::set<std::uint64_t> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), taken.size()) << "a number was handed out twice";

    // The next start goes on after every number that was handed out, whatever the kill cut off.
    TEngdatManager manager(store);
    const std::uint64_t next = manager.ReserveGaliaCounter("P1");
    EXPECT_GT(next, *distinct.rbegin());
}

} // namespace
} // namespace qx5::test
