/*
 * Runs single filters and small graphs on known data and compares the resulting bytes, meta data,
 * files and log. Items enter through a direct input and end in captures, files or errors. Where an
 * independent tool exists, such as iconv, gzip, sha256sum or tar, it supplies the input or the
 * expected result. A limit on file size stands in for a full disk, to show that a failed step
 * leaves existing files whole and no remains behind.
 */
#include "filterengine/filters/ebcdic.h"
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/support/filter_fixture.h"
#include "foundation/dos_time.h"
#include "foundation/text.h"
#include "platform/folder_listing.h"
#include "support/full_disk.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using namespace std::string_literals;
using namespace test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using enum TFilterGraphResult;

class FiltersTest : public FilterTest {
protected:
    static GraphText Start() { return GraphText().Add("In", "TFilter_DirectInput"); }

    // Keeps the order in which the items were captured, so tests can also check which output came
    // first.
    std::vector<std::string> CapturedFiles() const {
        std::vector<std::string> files;
        for (const auto& item : Captured())
            files.push_back(item.by + ":" + item.fileName.filename().native());
        return files;
    }

    // The first output of the unpacking filter gives the members and the second the rest; the two
    // captures tell them apart by "Member" and "Rest".
    TRunOnceData UnTar(const Path& archive) {
        GraphText graph = Start().Then("Tar", "TFilter_UnTar").Then("Member", "TFilter_Capture");
        return RunGraph(graph.From("Tar.1").Then("Rest", "TFilter_Capture"), CreatePinItem(archive));
    }

    static std::vector<std::string> AllNames(const Path& folder) {
        std::vector<std::string> names;
        // Asks for internal names too, so a working file left behind by a filter shows up in the
        // comparison.
        for (const FileInfo& file : ListFolder(folder, "*", {.internalNames = true}))
            names.push_back(file.name);
        return names;
    }

    const TempDir dir_;
};

TEST_F(FiltersTest, RecordAndCharacterSetFilters) {
    // `before` is the meta data the item comes with and `changed` what the filter must add or
    // replace. An empty `changed` means that the meta data must come out as it went in.
    struct Case {
        const char* filter;
        GraphText::Properties properties;
        TMetaDataList before;
        std::string input;
        std::string output;
        TMetaDataList changed = {};
    };
    const TMetaDataList lines = {{"DataSetLength", "0"}, {"NeedsCRLF", "0"}};
    const std::string longLine(65535, 'x');
    // In format V two bytes, high byte first, give the length of each record. "\0\2AB\0\0\0\5C" is
    // AB, an empty record and one that promises 5 bytes but has 1; each becomes a line. Backwards
    // with maxrec 4, CDEFGH is split into CDEF and GH. InsertCRLF with length 3 breaks ABCDEFG
    // after C, F and G, and ABCDEF gets no empty line at the end. The s suffix keeps zero bytes
    // inside a literal.
    const Case cases[] = {
        {"ToEbcdic", {}, {}, "A\n", "A\n"},
        {"ToEbcdic", {{"DoCRLF", true}}, {}, "AB\r\nCD", "ABCD"},
        {"ToEbcdic", {{"DoCRLF", true}, {"DoEbcDic", true}}, {}, "AB\r\nC", "\xC1\xC2\xC3", {{"Ebcdic", "1"}}},
        {"ToEbcdic", {{"DoEbcDic", true}}, {{"Ebcdic", "1"}}, "A", "A"},
        {"ToANSI", {{"TestVDA", true}}, {}, "\xF5\xF1\xF1\xF0\xF1", "51101", {{"Ebcdic", "0"}}},
        {"ToANSI", {{"TestVDA", true}}, {}, "\xF5\xF1\xF1\xF0", "\xF5\xF1\xF1\xF0"},
        {"InsertCRLF", {}, {{"DataSetLength", "3"}}, "ABCDEFG", "ABC\r\nDEF\r\nG\r\n", {{"NeedsCRLF", "0"}}},
        {"InsertCRLF", {}, {{"DataSetLength", "3"}}, "ABCDEF", "ABC\r\nDEF\r\n", {{"NeedsCRLF", "0"}}},
        {"InsertCRLF", {}, {{"DataSetLength", "3"}, {"NeedsCRLF", "0"}}, "ABCD", "ABCD"},
        {"FormatVtoCRLF", {}, {{"DataSetLength", "-1"}, {"Ebcdic", "0"}}, "\0\2AB\0\0\0\5C"s, "AB\r\n\r\nC\r\n", lines},
        {"FormatVtoCRLF", {}, {{"DataSetLength", "-80"}}, "\0\1A\0\1"s, "A\r\x25", lines},
        {"CRLFtoFormatV", {{"maxrec", 4}}, {}, "AB\r\nCDEFGH\nI", "\0\2AB\0\4CDEF\0\2GH\0\1I"s},
        {"CRLFtoFormatV", {{"maxrec", 4}}, {}, "ABCDE\nFGHI\r\n\n", "\0\4ABCD\0\1E\0\4FGHI\0\0"s},
        {"CRLFtoFormatV", {{"maxrec", 4}, {"isEbcDic", true}}, {}, "A\n\r\x25", "\0\2A\n"s},
        {"CRLFtoFormatV", {{"maxrec", 65535}}, {}, longLine + "\r\n", "\xFF\xFF" + longLine},
        {"AddMetaData", {{"MetaData", "Kind,x,y"}}, {}, "A", "A", {{"kind", "x"}}},
        {"AddMetaData", {{"MetaData", "Kind"}}, {}, "A", "A"},
    };
    for (const Case& c : cases) {
        // Cuts the input to 20 characters, as one case has a line of 65535.
        SCOPED_TRACE(c.filter + (" on " + c.input.substr(0, 20)));
        const auto out = RunFilter("TFilter_"s + c.filter, c.properties, DataItem(c.input, c.before));
        TMetaDataList expected = c.before;
        expected.AddMetaData(c.changed);
        EXPECT_EQ(out.data, c.output);
        EXPECT_TRUE(out.metaData == expected);
    }
    // 65535 is the largest length that fits into two bytes and is accepted above; one more must be
    // refused.
    EXPECT_EQ(RunGraph(Start().Then("V", "TFilter_CRLFtoFormatV", {{"maxrec", 65536}})).result, fgrError);
}

TEST_F(FiltersTest, EbcdicIsCodePage273ButForItsLosses) {
    std::string text = "\r\n\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xA7";
    // Takes all printable ASCII characters. The brackets "[" and "{" are replaced by "_" because
    // the filter loses them, and iconv would convert them properly.
    for (char c = ' '; c <= '~'; ++c)
        text += c == '[' || c == '{' ? '_' : c;
    Spit(dir_ / "text", text);
    const std::string ebcdic = ShellOutput("iconv -f LATIN1 -t IBM273 text", dir_.Get());

    // Characters without a counterpart become 0x6D, the underscore in this code page: one each for
    // "[", "{" and 0x80.
    EXPECT_EQ(RunFilter("TFilter_ToEbcdic", {{"DoEbcDic", true}}, DataItem(text + "[{\x80")).data,
              ebcdic + "\x6D\x6D\x6D");
    // The way back, with three more bytes at the end that iconv did not produce. They come out as
    // two underscores and 0x85.
    MemoryStream input(ebcdic + "\x15\x41\xBD");
    MemoryStream output;
    GermanEbcdicToAnsiStream(input, output, false);
    EXPECT_EQ(output.ReadAll(), text + "__\x85");
}

TEST_F(FiltersTest, ProtocolArchiveIsDeletedOnlyAfterItsCompressedCopyIsWritten) {
    // Noise hardly compresses, so the packed copy stays above the limit of 600'000 set below.
    const std::string data = Noise(700'000);
    const Path file = Spit(dir_ / "log.txt", data);
    // The splitter sends the item both to compression and to the conditional. The conditional lets
    // it through to the deletion when the written copy arrives at its second input, so a failure
    // on the way to the copy leaves the original alone.
    const std::string graph = R"(Q48|FILTERGRAPH|01
DInput : TFilter_DirectInput
GZip : TFilter_GZip
Delete : TFilter_PADeleteFile
Splitter : TFilter_Splitter {OutPinCount=2}
IfGZip : TFilter_Conditional {ConditionalPinCount=1}
WriteZip : TFilter_FileWriter {FileName=")" +
                              file.native() + R"(.gz"}
DInput->Splitter
Splitter.0->GZip
Splitter.1->IfGZip.0
GZip->WriteZip
WriteZip->IfGZip.1
IfGZip->Delete
)";
    {
        const FileSizeLimit fullDisk(600'000);
        const TRunOnceData run = RunGraph(graph, CreatePinItem(file));
        EXPECT_EQ(run.result, fgrError);
        EXPECT_THAT(run.lastError.msgText, HasSubstr("Error compressing data"));
    }
    // After the failure the original is there, and neither half a copy nor a working file lies
    // beside it.
    EXPECT_THAT(AllNames(dir_.Get()), ElementsAre("log.txt"));

    EXPECT_EQ(RunGraph(graph, CreatePinItem(file)).result, fgrOk);
    EXPECT_THAT(AllNames(dir_.Get()), ElementsAre("log.txt.gz"));
    EXPECT_TRUE(ShellOutput("gzip -dc log.txt.gz", dir_.Get()) == data);
    // Bytes 4 to 7 of a gzip header hold the modification time and are left out. The other six are
    // the signature, the method 8, no flags, no extra flags and 0 for the system.
    const std::string header = Slurp(dir_ / "log.txt.gz").substr(0, 10);
    EXPECT_EQ(header.substr(0, 4) + header.substr(8), "\x1F\x8B\x08\0\0\0"s);
    EXPECT_THAT(Log().Warnings(), IsEmpty());
}

TEST_F(FiltersTest, CutStreamAndBombLeaveByError) {
    // Three million zeros shrink to very little, so a small input can ask for far more room than
    // there is.
    const std::string packed = ShellOutput("head -c 3000000 /dev/zero | gzip");
    EXPECT_TRUE(RunFilter("TFilter_GUnZip", {}, DataItem(packed)).data == std::string(3'000'000, '\0'));
    // The meta data says that the item is not packed, so the filter passes it on and does not fail
    // on data that is no gzip stream.
    EXPECT_EQ(RunFilter("TFilter_GUnZip", {}, DataItem("plain", {{"GZip", "0"}})).data, "plain");

    const FileSizeLimit fullDisk(2'000'000);
    // The first input breaks off after 500 bytes. The second is complete, but its 3'000'000 bytes
    // do not fit under the limit of 2'000'000. Both must leave as an item at the error output with
    // code 32.
    for (const std::string& data : {packed.substr(0, 500), packed}) {
        // Each round must see its own single error, and the run above both rounds none.
        Log().Clear();
        const auto failed = RunFilter("TFilter_GUnZip", {}, DataItem(data));
        EXPECT_EQ(failed.by, "Error");
        EXPECT_EQ(failed.metaData.GetValue("Error"), "32");
        EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("An error occurred during decompression: ")));
    }
}

TEST_F(FiltersTest, WriterNeverDestroysWhatIsThere) {
    const Path file = Spit(dir_ / "a.txt", "old data");
    // The item gets the existing file as its name, and "*" in the target stands for the last part
    // of that name. So each write aims at a.txt itself.
    const auto write = [&](PinItemPtr item, bool rename) {
        item->fileName = file;
        return RunFilter("TFilter_FileWriter", {{"FileName", dir_ / "*"}, {"DontOverwriteRename", rename}}, item);
    };
    // The item has no data of its own, so source and target are the same file. Opening the target
    // for writing first would have emptied it.
    EXPECT_EQ(write(CreatePinItem(), false).data, "old data");
    {
        const FileSizeLimit fullDisk(100);
        // The 1000 bytes exceed the limit. No item comes out, which the empty `by` shows, and the
        // old file must still be whole.
        EXPECT_EQ(write(DataItem(Noise(1000)), false).by, "");
    }
    EXPECT_EQ(write(DataItem("new"), true).data, "new");
    write(DataItem("newer"), true);
    // With renaming on, a taken name gets a counter: the second item became ~000000 and the third
    // ~000001. The list also shows that the failed write left nothing.
    EXPECT_THAT(AllNames(dir_.Get()), ElementsAre("a.txt", "a.txt~000000", "a.txt~000001"));
    EXPECT_EQ(Slurp(file), "old data");

    const auto changed = DataItem("written back");
    changed->fileName = file;
    RunFilter("TFilter_FileWriter", {{"FileName", ""}}, changed);
    EXPECT_EQ(Slurp(file), "written back");
    // The item was given no WriteAs value here, and in the line after it no file name for the "*",
    // so no target name can be formed. Both must leave by the error output and not write to some
    // default.
    EXPECT_EQ(RunFilter("TFilter_FileWriter", {{"FileName", "$META=WriteAs"}}, DataItem("x")).by, "Error");
    EXPECT_EQ(RunFilter("TFilter_FileWriter", {{"FileName", dir_ / "*"}}, DataItem("x")).by, "Error");
}

TEST_F(FiltersTest, PreparationKeepsTheOriginalAndWritesTheConvertedDataWithItsFlags) {
    const Path file = Spit(dir_ / "Prepare/a", std::string(600'000, 'A'));
    ForceDirectories(dir_ / "Original");
    // The packed DOS time travels with the item as meta data and must end up in the flags of the
    // new file, in place of the time at which it was written.
    const std::int32_t time = ToDosTime(DateTime::From({2020, 2, 3, 4, 5, 6}).ToSystem());
    const auto job = CreatePinItem();
    job->AddFile(file, 7, {{"CipherSuitID", "04"}, {"TimeStamp", std::to_string(time)}});
    // The order matters: the hash is taken from the converted data, and the original must be moved
    // away before the writer puts the result under the same name. The converted item must not
    // depend on the file at its old place.
    GraphText graph = Start().Then("ForEach", "TFilter_ForEachFile");
    graph.Then("Ebcdic", "TFilter_ToEbcdic", {{"DoEbcDic", true}})
        .Then("FileHash", "TFilter_FileHash")
        .Then("Backup", "TFilter_MoveFile", {{"NewFileName", dir_ / "Original/*"}})
        .Then("Writer", "TFilter_FileWriter", {{"FileName", dir_ / "Prepare/*"}, {"writeExtFlags", true}});

    EXPECT_EQ(RunGraph(graph, job).result, fgrOk);
    EXPECT_TRUE(Slurp(dir_ / "Original/a") == std::string(600'000, 'A'));
    EXPECT_TRUE(Slurp(file) == std::string(600'000, '\xC1'));
    const TExtFileFlags flags = ExtFileInfo().GetExtFlagsOfFile(file).value();
    EXPECT_EQ(flags.GetGID(), 7);
    EXPECT_TRUE(flags.GetFlag(TExtFileFlag::eff_Ebcdic));
    EXPECT_EQ(flags.GetIntVar(TExtFileVar::efv_FileDate), time);
    // The filter's hash is compared with that of the file on disk. sha256sum prints 64 lower-case
    // digits and then the name, hence the cut and the change of case.
    EXPECT_EQ(flags.GetVar(TExtFileVar::efv_FileHash),
              UpperCase(ShellOutput("sha256sum Prepare/a", dir_.Get()).substr(0, 64)));

    // The original is in the way now.
    EXPECT_EQ(RunGraph(graph, job).result, fgrError);
    EXPECT_TRUE(Slurp(dir_ / "Original/a") == std::string(600'000, 'A'));
}

TEST_F(FiltersTest, LoopFeedsACollectorThroughAMerger) {
    const auto message = CreatePinItem(Spit(dir_ / "message", "m"), 1);
    message->metaData.SetValue("PartnerID", "X");
    // Only the last part of the new name counts: the file becomes P002 in its own folder and does
    // not go to /elsewhere.
    message->AddFile(Spit(dir_ / "a", "a"), 2, {{"RenameTo", "/elsewhere/P002"}});
    message->AddFile(Spit(dir_ / "b", "b"), 3, {{"RenameTo", "P003"}});
    // The first output sends the message itself to the merger and the second sends its files
    // through the loop. The collector thus receives message, P002 and P003 as single items.
    GraphText graph = Start().Then("Split", "TFilter_Splitter", {{"OutPinCount", 2}}).To("Merge.0");
    graph.From("Split.1").Then("ForEach", "TFilter_ForEachFile").Then("Rename", "TFilter_RenameFile").To("Merge.1");
    graph.Add("Merge", "TFilter_Merger", {{"InPinCount", 2}}).Then("Collect", "TFilter_FileCollector");
    graph.Then("Save", "TFilter_SaveMetaData", {{"FileName", Root() / "meta.ini"}}).Then("Out", "TFilter_Capture");

    // The end of the loop goes to the second input of the collector, which tells it that nothing
    // more will come. So the three items leave as one, and one capture is expected.
    EXPECT_EQ(RunGraph(graph.Connect("ForEach.1", "Collect.1"), message).result, fgrOk);
    EXPECT_THAT(AllNames(dir_.Get()), ElementsAre("message", "P002", "P003"));
    EXPECT_EQ(Captured().size(), 1u);
    // The path of the temporary folder differs from run to run and is taken out first. The message
    // brings its own list of files, so a and b appear nested in its section under their old names,
    // and again as P002 and P003 in the outer list.
    EXPECT_EQ(ReplaceAll(Slurp(Root() / "meta.ini"), (dir_ / "").native(), ""),
              "[subdata001]\r\nGPID=2\r\nRenameTo=/elsewhere/P002\r\n[subdata002]\r\nGPID=3\r\nRenameTo=P003\r\n"
              "[subdata000]\r\nFiles=a{subdata001},b{subdata002}\r\nGPID=1\r\n"
              "[subdata003]\r\nGPID=2\r\nRenameTo=/elsewhere/P002\r\n[subdata004]\r\nGPID=3\r\nRenameTo=P003\r\n"
              "[MetaData]\r\nFiles=message{subdata000},P002{subdata003},P003{subdata004}\r\nPartnerID=X\r\n");
    EXPECT_THAT(Log().Warnings(), IsEmpty());
}

TEST_F(FiltersTest, AnOrdinaryFilterMayFollowTheEndOfALoop) {
    const auto list = CreatePinItem("list");
    for (const char* name : {"a", "b", "c"})
        list->AddFile(name, 0);
    GraphText graph = Start().Then("ForEach", "TFilter_ForEachFile").Then("Each", "TFilter_Capture");
    graph.From("ForEach.1").Then("End", "TFilter_Capture");
    EXPECT_EQ(RunGraph(graph, list).result, fgrOk);
    // The second output of the loop gives the original item once, after the last file, and a plain
    // capture can take it like any other item.
    EXPECT_THAT(CapturedFiles(), ElementsAre("Each:a", "Each:b", "Each:c", "End:list"));
    // An item without a list of files is an error and not a loop of zero rounds.
    EXPECT_EQ(RunGraph(graph).lastError.msgText, "Missing ForEachFile meta data");
}

TEST_F(FiltersTest, UnTarGivesRegularFilesAndThenTheArchive) {
    Spit(dir_ / "sub/größe", Noise(600'000));
    Spit(dir_ / "b", "bee");
    // `hard` comes after `b` in the archive, so tar stores it as a link to `b` and not as a file
    // with data. Neither link is unpacked; each gives an error in the log while the run as a whole
    // succeeds.
    ShellOutput("ln -s /etc/passwd soft && ln b hard && tar --format=pax -cf a.tar sub b soft hard", dir_.Get());

    EXPECT_EQ(UnTar(dir_ / "a.tar").result, fgrOk);
    // A file that is no archive is no error: it has no members and comes out as the rest.
    EXPECT_EQ(UnTar(dir_ / "b").result, fgrOk);
    ASSERT_THAT(CapturedFiles(), ElementsAre("Member:größe", "Member:b", "Rest:a.tar", "Rest:b"));
    // The name keeps the folder inside the archive. The comparison above looked at its last part
    // alone.
    EXPECT_EQ(Captured()[0].fileName, "sub/größe");
    EXPECT_TRUE(Captured()[0].data == Noise(600'000));
    EXPECT_EQ(Captured()[1].data, "bee");
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("soft"), HasSubstr("hard")));
}

TEST_F(FiltersTest, UnTarRefusesUnsafeAndCutArchivesWhole) {
    Spit(dir_ / "sub/a", "a");
    Spit(dir_ / "b", Noise(5000));
    // The first two archives name a member above the folder or by an absolute path, which -P makes
    // tar keep. The third is cut at 3072 bytes: three headers of 512 for sub, sub/a and b and one
    // data block for a take 2048, which leaves 1024 of the 5000 bytes of b.
    for (const auto& [command, error] :
         {std::pair("tar -Pcf ../x.tar a ../b", "leads out"), std::pair("tar -Pcf ../x.tar a $PWD/a", "leads out"),
          std::pair("tar -cf - -C .. sub b | head -c 3072 > ../x.tar", "damaged")}) {
        ShellOutput(command, dir_ / "sub");
        const TRunOnceData run = UnTar(dir_ / "x.tar");
        EXPECT_EQ(run.result, fgrError);
        EXPECT_THAT(run.lastError.msgText, HasSubstr(error));
    }
    // Each archive starts with a good member, so an empty list shows that the whole archive is
    // checked before the first member is handed on.
    EXPECT_THAT(CapturedFiles(), IsEmpty());
}

} // namespace
} // namespace qx5
