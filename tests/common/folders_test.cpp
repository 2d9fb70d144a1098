/*
 * Checks that stored paths with placeholders decode to native folders: backslashes become slashes,
 * and a file can be located whatever the case of its name. The folders come from the registry,
 * whose values are written before a restart, and the root from XDG_DATA_HOME or a base path on the
 * command line.
 */
#include "common/registry.h"
#include "common/startup/register_common.h"
#include "common/support/core_fixture.h"

#include <cstdlib>

namespace qx5 {
namespace {

using namespace testing;

using FoldersTest = test::CoreTest;

TEST_F(FoldersTest, DecodesPlaceholdersAtTheStartOnly) {
    // An unknown name between dollar signs decodes to the root, while an unknown one between
    // percent signs stays as text. In $LOG$\/etc/passwd the rest stays below Log, though the
    // path's own operator/ would let an absolute right side replace the left.
    const std::pair<const char*, Path> cases[] = {
        {"$DATA$", Root()},
        {"$DBASE$\\Partner.dbf", Root() / "DB/Partner.dbf"},
        {"$msgs$Filter\\", Root() / "EDI/Msgs/Filter"},
        {"$CERT$/a.pem", Root() / "Certificates/a.pem"},
        {"$OTHER$\\x", Root() / "x"},
        {"$LOG$\\/etc/passwd", Root() / "Log/etc/passwd"},
        {"%TEMP%\\QX5\\http", Root() / "Temp/QX5/http"},
        {"%PARTNER%\\x", "%PARTNER%/x"},
        {"/srv/in/a$LOG$b%TEMP%.txt", "/srv/in/a$LOG$b%TEMP%.txt"},
        {"$a/b$", "$a/b$"},
        {"/", "/"},
        {"", ""},
    };
    // native() compares the characters; comparing the paths themselves would overlook a doubled
    // slash.
    for (const auto& [stored, native] : cases)
        EXPECT_EQ(DirMan().Decode(stored).native(), native.native()) << stored;
    EXPECT_EQ(DirMan().Decode("$DBASE$\\Partner.dbf", "/old"), "/old/Partner.dbf");

    const Path table = PutFile("$DBASE$\\PARTNER.DBF", "");
    EXPECT_EQ(DirMan().Locate("$DBASE$\\Partner.dbf"), table);
}

TEST_F(FoldersTest, OperatorsFoldersComeFromTheRegistry) {
    Registry().Write("Software\\Velmora Software\\QX5\\Paths", "Log", std::string("/var/log/qx5"));
    Registry().Write("Software\\Velmora Software\\QX5\\Paths", "PREF", std::string(".\\etc"));
    Restart();
    EXPECT_EQ(DirMan().Decode("$LOG$\\a"), "/var/log/qx5/a");
    Settings().SetGlobalSetting("Odette|A|B", 1);
    EXPECT_TRUE(exists(Root() / "etc/Odette.ini"));
}

TEST(DataRoot, LiesInTheUsersDataFolderUnlessABasePathIsGiven) {
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(TDirManager().Decode("$PREF$"), "/data/Velmora Software/QX5/Config");
    unsetenv("XDG_DATA_HOME");

    std::vector<std::string> arguments{"-WinSrvc", "-BasePath", "some/where/", "-debug", "file"};
    const CommonOptions options = TakeCommonOptions(arguments);
    EXPECT_THAT(arguments, ElementsAre("-WinSrvc", "file"));
    EXPECT_TRUE(options.debug);
    EXPECT_EQ(TDirManager(options.basePath).DataRoot().native(),
              (std::filesystem::current_path() / "some/where").native());

    // Option names match in any case, and one without its value throws rather than staying in the
    // list.
    arguments = {"-basepath"};
    EXPECT_THROW(TakeCommonOptions(arguments), Exception);
}

} // namespace
} // namespace qx5
