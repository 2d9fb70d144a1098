/*
 * Checks that lines given to the writer reach the file with CRLF endings: first unprompted, then
 * after a flush, and lastly when the writer goes out of scope.
 */
#include "support/files.h"
#include "support/wait.h"
#include "transferlog/protocol_writer.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

using test::Slurp;

TEST(ProtocolWriterTest, LinesStandInTheFileAtOnceAndAllOfThemOnceItEnds) {
    const test::TempDir scratch;
    const Path file = scratch / "Log" / "QX-Protocol.txt";
    std::string expected;
    {
        TQXProtocolWriter writer(file);
        writer.WriteLine("<a/>");
        expected = "<a/>\r\n";
        // Written before its sync is due, and with no flush asked for.
        EXPECT_TRUE(test::WaitUntil([&] { return Slurp(file) == expected; }));
        writer.WriteLine("<b/>");
        writer.Flush();
        expected += "<b/>\r\n";
        EXPECT_EQ(Slurp(file), expected);
        // No flush follows these lines, so the comparison after the block relies on the writer's
        // destructor putting out all 500 in order.
        for (int i = 0; i < 500; ++i) {
            writer.WriteLine(std::to_string(i));
            expected += std::to_string(i) + "\r\n";
        }
    }
    EXPECT_EQ(Slurp(file), expected);
}

} // namespace
} // namespace qx5
