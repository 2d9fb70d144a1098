/*
 * Checks that a user's conversion passes on the stream its callback makes, and that an exception
 * from the callback becomes a null result with a single logged error. The helper `Errors` listens
 * to the system watch during the run and returns the texts it heard.
 */
#include "common/oplog/sys_watch.h"
#include "common/support/core_fixture.h"
#include "edi/convert/message_converter.h"
#include "ediprocessing/user_conversion.h"
#include "platform/stream.h"

#include <stdexcept>

namespace qx5::test {
namespace {

class UserConversionTest : public CoreTest {
protected:
    /// The errors logged while `run` fails.
    std::vector<std::string> Errors(const std::function<void()>& run) {
        // Declared before the hook that writes to it, so the subscription ends first.
        std::vector<std::string> errors;
        const Subscription hook = SysWatch().RegisterHookProc(
            "*", {TSWMessageType::smtError}, [&](const TSWMessageData& message) { errors.push_back(message.msgText); });
        const std::unique_ptr<Stream> output = RunUserConversion("orders.conv", [&]() -> std::unique_ptr<Stream> {
            // The stream below is reached only if `run` does not throw; the null result therefore
            // shows that the failure was caught.
            run();
            return std::make_unique<MemoryStream>();
        });
        EXPECT_FALSE(output);
        return errors;
    }
};

TEST_F(UserConversionTest, AFailureGivesNoOutputAndIsLoggedOnce) {
    // One entry for an error raised through the system watch means that the wrapper does not log
    // it a second time.
    EXPECT_THAT(Errors([] { SysWatch().RaiseError("Conversion failed"); }),
                ::testing::ElementsAre("Conversion failed"));
    EXPECT_THAT(Errors([] { throw EMsgConvMissingSourceDef("VDA4913.sdf"); }),
                ::testing::ElementsAre("Message definition file \"VDA4913.sdf\" for conversion source not found."));
    // A standard exception from outside the program's own error types gets the "Fatal error"
    // prefix. What stands between the brackets is left open, so only start and end are compared.
    const std::vector<std::string> fatal = Errors([] { throw std::runtime_error("mapping stopped"); });
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_THAT(fatal[0], ::testing::StartsWith("Fatal error during conversion: ["));
    EXPECT_THAT(fatal[0], ::testing::EndsWith("] mapping stopped"));
}

TEST_F(UserConversionTest, ASuccessfulConversionGivesItsOutput) {
    const std::unique_ptr<Stream> output =
        RunUserConversion("orders.conv", [] { return std::make_unique<MemoryStream>(Bytes("UNA")); });
    ASSERT_TRUE(output);
    EXPECT_EQ(output->ReadAll(), (Bytes("UNA")));
}

} // namespace
} // namespace qx5::test
