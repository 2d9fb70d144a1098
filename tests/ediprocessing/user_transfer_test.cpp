/*
 * Covers how a user's import and export of a single message end when a filter or a definition file
 * lets them down. Both take a stream and a set of options; a failed import gives a null stream, a
 * failed export gives `failed` and leaves no target file. The filter tests rewrite one script file
 * and run both directions against it.
 */
#include "edi/messages/message_type_list.h"
#include "edi/model/definition_files.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "ediprocessing/user_export.h"
#include "ediprocessing/user_import.h"
#include "platform/file_stream.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class UserTransfer : public EdiProcessingTest {
protected:
    // Writes the statements as the body of `check.flt`, replacing the script of the previous call.
    // The options refer to it as `check`, without folder or extension.
    void PutFilter(std::string_view statements) {
        PutFile("$MSGS$\\Filter\\check.flt",
                "procedure Filter(var InStream, OutStream: TStream; var Res: Integer); begin\n" +
                    std::string(statements) + " end;");
    }

    const std::string delfor_ = Interchange(DelforMessage("A"));
};

TEST_F(UserTransfer, AFilterThatFailsEndsTheImportAndTheExportLikeOneThatBlocks) {
    // The script's own error, a script that does not compile, one that fails while it runs, and a block.
    const char* const failing[] = {"ErrorText := 'why'; Res := fiError", "FieldAsInt(0, '')", "Res := 7",
                                   "Res := fiAbort"};
    const Path source = PutFile("$DATA$\\in.edi", delfor_);
    const Path target = Root() / "out.edi";
    for (const char* statements : failing) {
        PutFilter(statements);
        // Opened anew for each script, so that every import reads from the start of the file.
        TFileStreamEx file(source);
        EXPECT_EQ(PrepareUserImport(file, {.fileName = source, .preFilter = "check"}), nullptr) << statements;

        MemoryStream data{Bytes(delfor_)};
        EXPECT_EQ(ExportUserMessage(data, {.msgType = "DELFOR|96A|", .postFilter = "check", .fileName = target}),
                  UserExportResult::failed)
            << statements;
        EXPECT_FALSE(FileExists(target)) << statements;
    }
    // The counterpart to the failures: with the same file and options a passing filter hands the
    // content through, so the null results above come from the scripts.
    PutFilter("Res := fiUseInput");
    TFileStreamEx file(source);
    const std::unique_ptr<Stream> passed = PrepareUserImport(file, {.fileName = source, .preFilter = "check"});
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(passed->ReadAll(), Bytes(delfor_));
}

TEST_F(UserTransfer, AnXmlImportWithoutItsStructureFileEndsThere) {
    const Path structure = StructurePath(PrefMsgStructFile("DELFOR|96A|"));
    // Without this check the test could pass on an installation that did not have the file in the
    // first place.
    ASSERT_TRUE(FileExists(structure));
    ASSERT_TRUE(DeleteFile(structure));
    const Path source = PutFile("$DATA$\\in.xml", "<?xml version=\"1.0\"?><DELFOR/>");
    TFileStreamEx file(source);
    EXPECT_EQ(PrepareUserImport(file, {.fileName = source, .isXML = true, .msgType = "DELFOR|96A|"}), nullptr)
        << "the XML itself is no message to archive";
    EXPECT_TRUE(Log().Contains("Message definition file \"" + structure.native() + "\" not found"));
}

} // namespace
} // namespace qx5::test
