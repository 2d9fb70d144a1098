/*
 * Checks the queue of received files together with the file that backs it. Entries are put in,
 * looked at with PeekIncoming and taken out with RemoveOldest, and the file is rewritten to match.
 * A new TEDIQueue on the same path stands for a restart, so the first queue has to be gone before
 * the second one opens.
 */
#include "common/support/core_fixture.h"
#include "ediprocessing/edi_queue.h"
#include "platform/files.h"

namespace qx5::test {
namespace {

using enum TEDIPartnerType;

class EdiQueue : public CoreTest {
protected:
    const Path file = Root() / "State/EDIProcessing.queue";
};

TEST_F(EdiQueue, EntriesKeepTheirOrderAndNamesOverARestartButExternalOnesDoNot) {
    {
        TEDIQueue queue(file);
        queue.PutIncoming({.fileName = "/in/a b,c\"d.edi", .fileGPID = 11, .keyCode = "0000ABCD", .jobID = 7});
        queue.PutIncoming({.fileName = "/in/ext.edi", .fileGPID = 12, .keyCode = "X", .partnerType = eptExternalEDI});
        queue.PutIncoming({.fileName = "/in/eps.edi", .fileGPID = 13, .keyCode = "BP1", .partnerType = eptEPS});
    }
    // A name with a comma or quote is quoted and its quotes doubled. The external entry is an
    // empty line, which keeps later entries at their positions but is not loaded again.
    EXPECT_EQ(Slurp(file), "\"/in/a b,c\"\"d.edi\",11,0000ABCD,7\r\n\r\n/in/eps.edi,13,BP1,EPS\r\n");
    TEDIQueue queue(file);
    ASSERT_EQ(queue.Count(), 2u);
    const auto first = queue.PeekIncoming();
    EXPECT_EQ(first->fileName, "/in/a b,c\"d.edi");
    EXPECT_EQ(first->jobID, 7);
    queue.RemoveOldest();
    EXPECT_EQ(queue.PeekIncoming()->partnerType, eptEPS);
    // The dropped external entry leaves no line behind, so the next removal takes the right one.
    EXPECT_EQ(Slurp(file), "/in/eps.edi,13,BP1,EPS\r\n");
    queue.RemoveOldest();
    // An empty queue has no file.
    EXPECT_FALSE(FileExists(file));
}

TEST_F(EdiQueue, LinesThatAreNoEntriesAreSkippedWithAWarningAndKeptAside) {
    // Only b and f are entries. a has too few fields and e too many, c has no numeric id, and d
    // fails because "eps" must be upper case.
    const std::string damaged = "a,1,K\r\nb,12,K,EPS\r\nc,x1,K,3\r\nd,2,K,eps\r\ne,3,K,4,5\r\nf,4,K,9\r\n";
    Spit(file, damaged);
    TEDIQueue queue(file);
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.PeekIncoming()->fileGPID, 12);
    EXPECT_EQ(queue.PeekIncoming()->partnerType, eptEPS);
    EXPECT_EQ(Slurp(file), "b,12,K,EPS\r\nf,4,K,9\r\n");
    EXPECT_EQ(Slurp(file.native() + ".damaged"), damaged);
    EXPECT_TRUE(Log().Contains("were skipped"));
}

TEST_F(EdiQueue, HeldFilesOfAJobEnterInTheOrderTheyArrived) {
    TEDIQueue queue(file);
    for (const auto& [gpid, job] : {std::pair{1, 7}, {2, 8}, {3, 7}, {4, 7}})
        queue.PutIncomingOnHold({.fileName = "f", .fileGPID = gpid, .jobID = job});
    // Entry 4 is taken back before its job is released, and the unknown id 99 changes nothing. Job
    // 7 then releases 1 and 3, while 2 waits for job 8.
    queue.RemoveFromHold(4);
    queue.RemoveFromHold(99);
    queue.PushFromHold(7);
    std::vector<TGPID> order;
    while (const auto entry = queue.PeekIncoming()) {
        order.push_back(entry->fileGPID);
        queue.RemoveOldest();
    }
    EXPECT_THAT(order, testing::ElementsAre(1, 3));
    queue.PushFromHold(8);
    EXPECT_EQ(queue.PeekIncoming()->fileGPID, 2);
}

} // namespace
} // namespace qx5::test
