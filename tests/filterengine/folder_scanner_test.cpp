/*
 * Drives a folder scanner over real files in a scratch folder while a test clock supplies the
 * time, and checks which files come out of which scan. Scan() moves the clock on and turns the
 * items into names, noting in gpids_ the id under which each was handed on. Fail() sends those ids
 * back through Retry(), so a file has to come out of Scan() before its failure can be told. Time
 * is counted in calls of Scan(): adding or dropping one shifts the expectations after it.
 */
#include "common/support/core_fixture.h"
#include "filterengine/poller/folder_scanner.h"
#include "foundation/text.h"
#include "platform/file_names.h"

#include <gmock/gmock.h>

#include <fstream>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using namespace test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class FolderScannerTest : public CoreTest {
protected:
    FolderScannerTest() { ForceDirectories(folder_); }

    /// Scans ten seconds later, and gives the file names of each item, joined by "+".
    std::vector<std::string> Scan() {
        clock_.Advance(10s);
        std::vector<std::string> items;
        scanner_.Scan([&](PinItemPtr item) {
            // A batch has no file name of its own, so its text starts empty and the loop below
            // builds it from the member files, as in "b.txt+a.txt".
            items.push_back(item->fileName.filename());
            gpids_[items.back()] = item->gpid;
            const TMetaData& files = item->metaData.GetByName(kFilesMetaData);
            for (std::size_t i = 0; i < files.GetCount(); ++i) {
                const std::string name = Tail(files.GetValues(i), "/");
                items.back() += (i > 0 ? "+" : "") + name;
                gpids_[name] = StringToGPIDDef(files.GetSubDatas(i).GetValue("GPID"), 0);
            }
        });
        return items;
    }

    /// Tells the scanner that the graph of these files, as they were last handed on, failed.
    void Fail(const SearchPattern& pattern, const std::vector<std::string>& names) {
        std::vector<FolderScanner::HandedOn> files;
        // A name that was never handed on goes out with id 0, because looking it up in the map
        // creates the entry.
        for (const std::string& name : names)
            files.push_back({name, gpids_[name]});
        scanner_.Retry(pattern.Key(), files);
    }

    std::map<std::string, TGPID> gpids_; ///< of the files as they were last handed on

    TestClock clock_{DateTime::From({2024, 1, 1})};
    // In a file mask the brackets would form a set, so files are found here only if the folder
    // part is taken literally.
    const Path folder_ = Root() / "Drop [1]";
    FolderScanner scanner_{10s};
};

TEST(FileMaskTest, KnowsSets) {
    // The whole name has to match, whatever its case, and "?" takes a character rather than a
    // byte: "dü" fits "[!a-c]?" although "ü" is two bytes in UTF-8. A "-" at the end of a set
    // stands for itself.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*.*", "noext", true},   {"[a-c]*.TXT", "B1.txt", true}, {"[a-c]*", "d", false}, {"[!a-c]?", "dü", true},
        {"[!a-c]?", "aa", false}, {"*[äx-]", "GRÄ", true},        {"*[äx-]", "a-", true}, {"a[0-9]", "a12", false},
    };
    for (const auto& [mask, name, matches] : cases)
        EXPECT_EQ(FileMask::Parse(mask).value().Matches(name), matches) << mask << " " << name;
    for (const char* mask : {"[", "[]", "[!]", "a[b-"})
        EXPECT_FALSE(FileMask::Parse(mask)) << mask;
}

TEST_F(FolderScannerTest, FileIsHandedOnOnceItIsWholeAndAgainWhenItChanges) {
    // This path is a plain file, so it cannot be scanned as a folder. That costs an error in the
    // log, and the next pattern works all the same.
    scanner_.AddPattern({Spit(Root() / "no folder", ""), "*"});
    scanner_.AddPattern({folder_, "*", {"~*.job", "*.tmp"}});
    for (const std::string_view name : {kFlagFileName, kRestartDataName, {"~1.job"}, {"x.TMP"}})
        Spit(folder_ / name, "");
    std::ofstream slow(folder_ / "slow");
    // The stream stays open through these five scans, which holds the file back. The warning comes
    // with the fourth scan and is not repeated in the fifth.
    for (int scan = 1; scan <= 5; ++scan) {
        slow << "more" << std::flush;
        EXPECT_THAT(Scan(), IsEmpty());
        EXPECT_EQ(Log().Warnings().size(), scan < 4 ? 0u : 1u);
    }
    slow.close();
    EXPECT_THAT(Scan(), ElementsAre("slow"));
    EXPECT_THAT(Scan(), IsEmpty());
    EXPECT_THAT(scanner_.InaccessibleFiles().GetFiles(), IsEmpty());
    Spit(folder_ / "slow", "changed");
    EXPECT_THAT(Scan(), ElementsAre("slow"));
    EXPECT_THAT(Log().Errors().at(0), HasSubstr("no folder"));
}

TEST_F(FolderScannerTest, BatchWaitsUntilNothingHasChangedForItsDelay) {
    scanner_.AddPattern({folder_, "*.TXT", {}, 20s, true});
    scanner_.AddPattern({folder_, "*.txt", {}, 10s, false});
    scanner_.RemovePattern(folder_ / "*.txt");
    std::string content;
    // The scans run at 10, 20, 30 and 40 s, and the growing content makes the second "b.txt"
    // differ from the first. The last change is seen at 40 s, so the delay of 20 s ends at 60 s,
    // two scans after the loop. The removal seen at 50 s does not start the delay again.
    for (const char* name : {"b.txt", "a.txt", "gone.txt", "b.txt"}) {
        Spit(folder_ / name, content += "x");
        EXPECT_THAT(Scan(), IsEmpty());
    }
    remove(folder_ / "gone.txt");
    EXPECT_THAT(Scan(), IsEmpty());
    EXPECT_THAT(Scan(), ElementsAre("b.txt+a.txt"));
}

TEST_F(FolderScannerTest, AFileWhoseBatchFailedNeitherHoldsBackNorJoinsTheNextBatch) {
    const SearchPattern pattern{folder_, "*", {}, 0s, true};
    scanner_.AddPattern(pattern);
    Spit(folder_ / "bad", "");
    Spit(folder_ / "good", "");
    EXPECT_THAT(Scan(), ElementsAre("bad+good"));
    // Each is taken again alone, so that one that always fails does not take the other down with it.
    Fail(pattern, {"bad", "good"});
    EXPECT_THAT(Scan(), UnorderedElementsAre("bad", "good"));
    // This is the second failure of "bad", so it sits out one scan, in which the new files leave
    // as a batch, and returns in the one after.
    Fail(pattern, {"bad"});
    Spit(folder_ / "new", "");
    Spit(folder_ / "newer", "");
    EXPECT_THAT(Scan(), ElementsAre("new+newer"));
    EXPECT_THAT(Scan(), ElementsAre("bad"));
    EXPECT_THAT(Scan(), IsEmpty());
}

TEST_F(FolderScannerTest, AFileOfABatchTakenAgainDoesNotWaitForTheNewOnes) {
    const SearchPattern pattern{folder_, "*", {}, 20s, true};
    scanner_.AddPattern(pattern);
    Spit(folder_ / "bad", "");
    // Found at 10 s, "bad" is due at 30 s. After its failure it returns at 40 s, in the scan that
    // first sees "new", which has its own delay to wait out until 60 s.
    Scan();
    Scan();
    EXPECT_THAT(Scan(), ElementsAre("bad"));
    Fail(pattern, {"bad"});
    Spit(folder_ / "new", "");
    EXPECT_THAT(Scan(), ElementsAre("bad"));
    EXPECT_THAT(Scan(), IsEmpty());
    EXPECT_THAT(Scan(), ElementsAre("new"));
}

TEST_F(FolderScannerTest, SavingARuleNeitherLosesADelayedFileNorRepeatsAnOldOne) {
    const SearchPattern pattern{folder_, "*", {}, 10s};
    scanner_.AddPattern(pattern);
    Spit(folder_ / "old", "");
    Scan();
    Spit(folder_ / "delayed", "");
    EXPECT_THAT(Scan(), ElementsAre("old"));

    // "delayed" was found at 20 s and would be due at 30 s, but nothing is handed on without the
    // pattern. Once that is back, the wait starts afresh at 40 s and ends at 50 s, while "old"
    // still counts as handed on.
    scanner_.RemovePattern(pattern.Key());
    EXPECT_THAT(Scan(), IsEmpty());
    scanner_.AddPattern(pattern);
    EXPECT_THAT(Scan(), IsEmpty());
    EXPECT_THAT(Scan(), ElementsAre("delayed"));
}

TEST_F(FolderScannerTest, AFileWhoseGraphFailedIsHandedOnAgainLaterEachTime) {
    const SearchPattern pattern{folder_, "*"};
    scanner_.AddPattern(pattern);
    Spit(folder_ / "stays", "");
    Spit(folder_ / "changes", "");
    EXPECT_THAT(Scan(), UnorderedElementsAre("stays", "changes"));
    Fail(pattern, {"stays", "changes", "unknown"});
    // Both reports count as one failure; otherwise the next wait below would be longer than two
    // scans.
    Fail(pattern, {"stays"}); // told twice before it came again
    Spit(folder_ / "changes", "now");
    EXPECT_THAT(Scan(), UnorderedElementsAre("stays", "changes"));
    EXPECT_THAT(Scan(), IsEmpty());

    // Failing again, it waits twice as long each time: two scans, then four.
    Fail(pattern, {"stays"});
    EXPECT_THAT(Scan(), IsEmpty());
    EXPECT_THAT(Scan(), ElementsAre("stays"));
    Fail(pattern, {"stays"});
    for (int scan = 1; scan < 4; ++scan)
        EXPECT_THAT(Scan(), IsEmpty()) << scan;
    EXPECT_THAT(Scan(), ElementsAre("stays"));
    // The file is not found anew each time.
    EXPECT_EQ(std::ranges::count_if(Log().Texts({TSWMessageType::smtStatus}),
                                    [](const std::string& text) { return text.find("New file found") == 0; }),
              2);

    // Changed again and so handed on anew while the graph of its last state ran, it is not taken again.
    Spit(folder_ / "changes", "again");
    // Read before Scan(), which overwrites the entry with the id of the new state. Retry() is
    // called directly because Fail() would send that newer id.
    const TGPID failing = gpids_["changes"];
    EXPECT_THAT(Scan(), ElementsAre("changes"));
    scanner_.Retry(pattern.Key(), {{"changes", failing}});
    for (int scan = 0; scan < 2; ++scan)
        EXPECT_THAT(Scan(), IsEmpty()) << scan;
}

} // namespace
} // namespace qx5
