/*
 * Feeds hand-made messages to a PackageBuildProgress and checks the text lines and bar positions
 * that come out. One object lives through the whole first test, so each expectation there rests on
 * the messages taken before it.
 */
#include "gui/jobs/new_job/package_build_progress.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TSWMessageType;

// The sender is a path whose parts each end in "|": the step GZIP gives "ENGDAT|GZIP|". The
// maximum travels in extraData for smtProgressInit alone; with another type the argument is
// dropped.
TSWMessageData Progress(TSWMessageType type, const std::string& step, std::int64_t maximum = 0) {
    TSWMessageData message{.messageType = type, .sender = "ENGDAT|" + step + "|"};
    if (type == smtProgressInit)
        message.extraData = maximum;
    return message;
}

TEST(PackageBuildProgress, MessagesBecomeLinesAndTheBarsOfTheirSteps) {
    PackageBuildProgress progress;
    EXPECT_EQ(progress.FileOfFiles(), "Processing file 0 of 0");
    EXPECT_EQ(progress.Take({.messageType = smtStatus, .msgText = "Packing"}), "Packing");
    EXPECT_EQ(progress.Take({.messageType = smtHint, .msgText = "h"}), "[Hint] h");
    EXPECT_EQ(progress.Take({.messageType = smtWarning, .msgText = "w"}), "[Warning] w");
    EXPECT_EQ(progress.Take({.messageType = smtError, .msgText = "e"}), "[Error] e");

    EXPECT_EQ(progress.Take(Progress(smtProgressInit, "FOREACHFILE", 2)), std::nullopt);
    progress.Take(Progress(smtProgress, "FOREACHFILE"));
    EXPECT_EQ(progress.FileOfFiles(), "Processing file 1 of 2");
    progress.Take(Progress(smtProgress, "FOREACHFILE"));
    // A third step on a maximum of 2, which has to leave the value at 2.
    progress.Take(Progress(smtProgress, "FOREACHFILE"));
    EXPECT_EQ(progress.Files().value, 2) << "never past the end";

    // A step too small to count is one, so that no bar looks busy for ever; other steps move no bar.
    progress.Take(Progress(smtProgressInit, "GZIP", 0));
    EXPECT_EQ(progress.Compression().maximum, 1);
    progress.Take(Progress(smtProgressInit, "WRITE", 7));
    EXPECT_EQ(progress.Compression().maximum, 1);
    // smtProgressMax yields a line and also moves the bar of its step to the end, here 1 of 1.
    EXPECT_EQ(progress.Take(Progress(smtProgressMax, "GZIP")), "All files processed");
    EXPECT_EQ(progress.Compression().value, 1);
    EXPECT_EQ(progress.FileOfFiles(), "Processing file 2 of 2") << "the compression leaves the count alone";

    EXPECT_EQ(PackageBuildProgress::EndLine(false), "Error creating Job.");
}

TEST(PackageBuildProgress, TheStepIsTheLastPartOfTheSenderPath) {
    EXPECT_EQ(PackageBuildProgress::StepOf("ENGDAT|FOREACHFILE|"), "FOREACHFILE");
    // A path of one part is that part, and an empty path gives an empty step.
    EXPECT_EQ(PackageBuildProgress::StepOf("GZIP|"), "GZIP");
    EXPECT_EQ(PackageBuildProgress::StepOf(""), "");
}

} // namespace
} // namespace qx5::test
