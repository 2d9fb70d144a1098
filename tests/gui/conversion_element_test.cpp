/*
 * Checks which sub-elements a conversion package element gets when it is rebuilt from a converter
 * definition. The rebuild follows the converter's source message and the parents of its base, then
 * adds what they come from: a dependency if a stored package provides the definition, or the
 * message file itself if it merely lies in the structure folder. The results are read from the
 * element's sub-elements, its update callback and the log.
 */
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "gui/packages/package_editor.h"
#include "packages/file_elements.h"
#include "packages/package_manager.h"
#include "packages/register.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qx5::test {
namespace {

/// A converter to a flat file whose definition extends another one, from a standard EDIFACT message.
class ConversionElementTest : public EdiTest {
protected:
    ConversionElementTest() {
        RegisterPackages(GetServices());
        // The chain to follow is TO_PARTS.cnv to its base PARTS.mss and on to CSV.msg, with
        // DELFOR_D96A.msg as the source. PARTS.mss extends CSV.msg, so the parent has to be found
        // through it.
        Define(R"(
structure CSV.msg class=FlatFile type=FLATFILE|CSV
  | $!$ FR 0 File #1 ( FR 1 Row "D:;" E:$NEWLINE$ ( FLD 2 Part; ) )

subset PARTS.mss base=CSV.msg

converter TO_PARTS.cnv base=PARTS.mss source=DELFOR_D96A.msg
  | begin end.
)");
    }

    static std::string Content(const Path& file) {
        TFileStreamEx stream(file);
        return stream.ReadAll();
    }
};

TEST_F(ConversionElementTest, TheConverterBringsWhatItsDefinitionsComeFrom) {
    // The source's structure comes with a stored package; the flat file's parent only lies in the folder.
    TPackage definitions;
    definitions.GUID = *Guid::Parse("{0A1B2C3D-0000-4000-8000-0000000000D1}");
    definitions.Name = "EDIFACT D96A";
    definitions.Version = {3, 1, 4};
    auto message = std::make_unique<TPEMessage>();
    message->GetFieldByName("Message")->SetString("DELFOR_D96A.msg");
    message->GetFieldByName("Data")->SetStream(
        std::make_unique<MemoryStream>(Content(StructurePath("DELFOR_D96A.msg"))));
    // PrepareSave has to be called before the move, because the pointer is empty afterwards.
    ASSERT_TRUE(message->PrepareSave());
    definitions.AddElement(std::move(message));
    PackageManager().ImportPackage(definitions, false);

    TPEConversion conversion;
    conversion.AddSubElement(std::make_unique<TPEFilter>()); // from an earlier choice: it goes
    int told = 0;
    conversion.OnUpdateSubElements = [&](TPackageElement&) { ++told; };
    RebuildConversionSubElements(conversion, StructurePath("TO_PARTS.cnv"));
    // Two sub-elements are added and one is removed, but the callback runs once for the whole
    // rebuild.
    EXPECT_EQ(told, 1);
    ASSERT_EQ(conversion.GetSubElementCount(), 2);

    auto* dependency = dynamic_cast<TPEDependency*>(&conversion.GetSubElements(0));
    ASSERT_NE(dependency, nullptr);
    EXPECT_EQ(dependency->GetFieldByName("Name")->GetString(), "EDIFACT D96A");
    // The dependency carries the name, GUID and version 3.1.4 of the stored package, so it refers
    // to that package instead of packing the message again.
    EXPECT_EQ(dependency->GetGUID(), definitions.GUID);
    EXPECT_EQ(dependency->GetVersion(), (TPackageVersion{3, 1, 4}));

    auto* parent = dynamic_cast<TPEMessage*>(&conversion.GetSubElements(1));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->GetFieldByName("Message")->GetString(), "CSV.msg");
    // The parent's data must equal the file in the folder, so the element carries the definition's
    // full content and not just its name.
    EXPECT_EQ(parent->GetFieldByName("Data")->GetStream()->ReadAll(), Content(StructurePath("CSV.msg")));
}

TEST_F(ConversionElementTest, AMissingSourceDefinitionOnlyWarns) {
    // The converter still names this file as its source, so the rebuild meets a reference that it
    // cannot resolve.
    DeleteFile(StructurePath("DELFOR_D96A.msg"));
    TPEConversion conversion;
    conversion.AddSubElement(std::make_unique<TPEFilter>());
    RebuildConversionSubElements(conversion, StructurePath("TO_PARTS.cnv"));
    // The old filter is gone, and nothing is added in its place, not even CSV.msg. The call
    // returns normally, and the log names the missing definition.
    EXPECT_EQ(conversion.GetSubElementCount(), 0);
    EXPECT_TRUE(Log().Contains("Message definition \"DELFOR_D96A.msg\" for external source not found."));
}

} // namespace
} // namespace qx5::test
