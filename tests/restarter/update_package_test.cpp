#include "restarter/update_package.h"

#include "common/support/core_fixture.h"
#include "packages/file_elements.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"
#include "packages/register.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

class UpdatePackageTest : public test::CoreTest {
protected:
    UpdatePackageTest() { RegisterPackages(GetServices()); }

    static std::unique_ptr<TPackage> Package(std::string_view guid, TPackageVersion version) {
        auto package = std::make_unique<TPackage>();
        package->GUID = *Guid::Parse(guid);
        package->Version = version;
        return package;
    }

    /// An update that names the main program's version it brings, as a dependency on the product package.
    Path Update(TPackageVersion brings) {
        auto update = Package("{B0000000-0000-4000-8000-00000000000A}", {1, 0, 0});
        auto dependency = std::make_unique<TPEDependency>();
        dependency->GetFieldByName("GUID")->SetString(std::string(kProductPackageGuid));
        dependency->GetFieldByName("Major version")->SetInt(brings.major);
        dependency->GetFieldByName("Minor version")->SetInt(brings.minor);
        dependency->GetFieldByName("Build version")->SetInt(brings.build);
        update->AddElement(std::move(dependency));
        const Path file = Root() / "update.qx5pack";
        update->SaveToFile(file, PackageFlavour::Portable);
        return file;
    }
};

TEST_F(UpdatePackageTest, TheDataUpdaterRunsOnlyForANewerMainProgram) {
    EXPECT_EQ(GetPackageVersion(Update({5, 1, 7})), (TPackageVersion{5, 1, 7}));
    EXPECT_EQ(GetPackageVersion(PutFile("$DATA$\\damaged.qx5pack", "damaged")), TPackageVersion{});
    // With no main program package installed, any version that a package names needs the data updater.
    EXPECT_TRUE(NeedsDataUpdate(Update({5, 1, 7})));
    EXPECT_FALSE(NeedsDataUpdate(Update({0, 0, 0})));

    PackageManager().ImportPackage(*Package(kProductPackageGuid, {5, 1, 7}), false);
    EXPECT_FALSE(NeedsDataUpdate(Update({5, 1, 7})));
    EXPECT_TRUE(NeedsDataUpdate(Update({5, 1, 8})));
    EXPECT_FALSE(NeedsDataUpdate(Update({5, 0, 9})));
}

} // namespace
} // namespace qx5
