/*
 * Checks rules that match a file name against a pattern and build a virtual name from the first
 * that fits. They are stored as one string and read back equal, also from an older form without
 * the ~M1~ mark, where missing fields stay empty.
 */
#include "common/partners/fixed_file_names.h"

#include "platform/clock.h"
#include "platform/format.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

TEST(FixedFileNames, StoredFormRoundTripsAndTheOlderOneIsRead) {
    TFixedFileNames rules;
    rules.Add({"Call offs", "*.vda", "VDA4905", "O0013000ACME", 2});
    rules.Add({"", "*", "REST", ""});
    EXPECT_EQ(rules.GetString(), "~M1~,\"Call offs\t*.vda\tVDA4905\tO0013000ACME\t2\",\"\t*\tREST\t\t0\"");

    TFixedFileNames read;
    read.SetString(rules.GetString());
    EXPECT_EQ(read, rules);

    read.SetString("\"Old\t*\tNAME\tSFID\",short");
    EXPECT_EQ(read.Lines(), (std::vector<TFixNameLine>{{"Old", "*", "NAME", "SFID", 0}, {"short"}}));
}

TEST(FixedFileNames, FirstMatchingRuleNamesTheFile) {
    const TestClock clock(DateTime::From({2025, 1, 24, 9, 15}));
    TFixedFileNames rules;
    // For /out/%DATE:YY%.vda the date becomes 250124 and * the file's name, whose own %DATE:YY% is
    // not expanded. Index 2 gives OWN2, since ResolveOwnSFIDs ran before.
    rules.Add({"", "*.VDA", "V%DATE:YYMMDD%_*_##", "DEST", 2});
    // Names are cut at 25 characters, which drops the tail.
    rules.Add({"", "long*", "1234567890123456789012345 tail"});
    rules.Add({"", "*.*.txt", "100%DATE:"});
    rules.Add({"", "*.vda", "NEVER"});
    rules.ResolveOwnSFIDs([](int index) { return FormatAnsi("OWN%d", index); });

    const auto first = rules.ReplaceFileName("/out/%DATE:YY%.vda").value();
    EXPECT_EQ(first.virtualName, "V250124_%DATE:YY%.vda_##");
    EXPECT_EQ(first.sfid, "DEST");
    EXPECT_EQ(first.ownSFID, "OWN2");
    EXPECT_EQ(rules.ReplaceFileName("LONGER").value().virtualName, "1234567890123456789012345");
    EXPECT_EQ(rules.ReplaceFileName("a.b.txt").value().virtualName, "100%DATE:");
    EXPECT_FALSE(rules.ReplaceFileName("other.edi"));
}

} // namespace
} // namespace qx5
