#include "foundation/xml_helpers.h"
#include "gui/jobs/new_job/engdat_package_files.h"
#include "gui/support/gui_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

class EngdatPackageFilesTest : public GuiTest {
protected:
    /// "sequence number:original name" of each file description.
    std::vector<std::string> Descriptions() const {
        std::vector<std::string> names;
        for (const XmlNode efc : package.Document()->SelectNodes("/partner/engdat/efc"))
            names.push_back(GetAttribute("filesequencenumber", efc) + ":" + efc.SelectNode("originalfilename").Text());
        return names;
    }

    EngdatPackageFiles package;
};

TEST_F(EngdatPackageFilesTest, EachFileHasOneDescriptionNumberedByItsPlace) {
    package.Start(std::make_shared<XmlDocument>(XmlDocument::Parse("<partner key='P1'><engdat/></partner>")));
    package.ListAfresh({"/out/axle.stp", "/out/hub.stp"});
    EXPECT_THAT(Descriptions(), ElementsAre("2:axle.stp", "3:hub.stp"));
    EXPECT_EQ(EngdatPackageFiles::SequenceNumberOf(1), 3) << "the second row is the third description";

    // A file copied over a listed one keeps its place and its description.
    EXPECT_THAT(package.Append({"/out/hub.stp", "/out/bolt.stp"}), ElementsAre(Path("/out/bolt.stp")));
    EXPECT_THAT(Descriptions(), ElementsAre("2:axle.stp", "3:hub.stp", "4:bolt.stp"));
    EXPECT_THAT(package.Files(), ElementsAre(Path("/out/axle.stp"), Path("/out/hub.stp"), Path("/out/bolt.stp")));

    // Listed afresh, after an archive took two of them, the descriptions are numbered anew.
    package.ListAfresh({"/out/hub.stp", "/out/pair.tar"});
    EXPECT_THAT(Descriptions(), ElementsAre("2:hub.stp", "3:pair.tar"));
}

} // namespace
} // namespace qx5::test
