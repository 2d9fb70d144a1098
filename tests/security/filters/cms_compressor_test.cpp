/*
 * Sends three received files, the middle one no CMS message, through a complete receive graph that
 * decrypts, unpacks, verifies, converts and writes them. Receive stores each file with its flags
 * and adds it to the session, and the test then runs the graph once over all three. It checks that
 * the bad file takes the error branch while its neighbours arrive converted, whichever filter
 * stands at the end of that branch.
 */
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/support/filter_fixture.h"
#include "platform/folder_listing.h"
#include "security/register.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using namespace test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using enum TExtFileFlag;

// The three %s are filled in this order: the folder to write to, the folder whose flags are
// deleted, and the filter type that receives errors. CryptZipVerify is a nested graph, so a
// failure in one of its filters leaves through its ERROR output.
constexpr std::string_view kPostProcessing = R"(Q48|FILTERGRAPH|01
DInput : TFilter_DirectInput
ForEach : TFilter_ForEachFile
DInput->ForEach
LoadFlags : TFilter_LoadExtFlags
ForEach->LoadFlags
CryptZipVerify : [Q48|FILTERGRAPH|01
DeCrypt : TFilter_DeCrypt{CertHashesSHA1=""}
Input->DeCrypt
UnZip : TFilter_GUnZip {UseCMS=true}
DeCrypt->UnZip
VerifySig : TFilter_Verify {CertHashesSHA1=""}
UnZip->VerifySig
VerifySig->Output.Success
]
LoadFlags->CryptZipVerify
FormV : TFilter_FormatVtoCRLF
CryptZipVerify.Success->FormV
DeEBCDIC : TFilter_ToANSI
FormV->DeEBCDIC
InsertCRLF : TFilter_InsertCRLF
DeEBCDIC->InsertCRLF
Writer : TFilter_FileWriter {FileName="%s/*",dontOverwriteRename=false,preserveFileName=true}
InsertCRLF->Writer
DelBackupFlags : TFilter_DeleteExtInfos {FileName="%s/*"}
Writer->DelBackupFlags
ErrorHandle : %s
CryptZipVerify.ERROR->ErrorHandle
)";

class CmsCompressorTest : public FilterTest, public ::testing::WithParamInterface<const char*> {
protected:
    CmsCompressorTest() { RegisterSecurity(GetServices()); }

    void Receive(const char* name, TGPID gpid, const std::string& data) {
        const Path file = Spit(backup_ / name, data);
        const TExtFileFlags flags = ExtFileInfo().HandleNewFile(file, gpid).value();
        flags.SetFlags({eff_GZip, eff_Ebcdic, eff_NeedsCRLF});
        flags.SetVar(TExtFileVar::efv_DataSetLength, 2);
        session_->AddFile(file, gpid);
    }

    const Path in_ = Root() / "In";
    const Path backup_ = in_ / "Backup";
    const PinItemPtr session_ = CreatePinItem();
};

TEST_P(CmsCompressorTest, CorruptFileBetweenGoodOnesLeavesWithItsError) {
    // These bytes are A, B and C in EBCDIC. With a data set length of 2 they become "AB", a line
    // break, "C" and another line break.
    const std::string good = RunFilter("TFilter_GZip", {{"UseCMS", true}}, DataItem("\xC1\xC2\xC3")).data;
    Receive("first", 1, good);
    Receive("corrupt", 2, "no CMS at all");
    Receive("last", 3, good);

    const TRunOnceData run = RunGraph(Format(kPostProcessing, in_, backup_, GetParam()), session_);
    EXPECT_EQ(run.result, TFilterGraphResult::fgrOk);
    EXPECT_THAT(DirContent(in_), ElementsAre("first", "last"));
    EXPECT_EQ(Slurp(in_ / "last"), "AB\r\nC\r\n");
    // DelBackupFlags comes after Writer, so a file that never gets that far keeps its entry.
    EXPECT_THAT(ExtFileInfo().GetFiles(backup_), ElementsAre("corrupt"));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("A CMS envelope error occurred during decompression (")));
    EXPECT_THAT(Log().Warnings(), ElementsAre());
    if (GetParam() == std::string("TFilter_Capture")) {
        EXPECT_EQ(Captured().back().gpid, 2);
        EXPECT_EQ(Captured().back().metaData.GetValue("Error"), "32");
    }
}

INSTANTIATE_TEST_SUITE_P(ErrorGoesTo, CmsCompressorTest, ::testing::Values("TFilter_ErrorHandler", "TFilter_Capture"));

} // namespace
} // namespace qx5
