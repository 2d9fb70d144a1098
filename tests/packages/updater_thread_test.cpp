/*
 * Checks when a saved update package counts as available and what a run of TUpdaterThread does
 * with it. Packages are built in memory and saved to UpdatePackageFile(); UpdateAvailable() and
 * the thread then work from that file. Run() starts a thread, waits for it and expects the
 * finished state even for a failed run, so success is read from Failed(), the installed files, the
 * package store and the log.
 */
#include "common/product/version.h"
#include "common/support/core_fixture.h"
#include "packages/file_elements.h"
#include "packages/register.h"
#include "packages/updater_thread.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace qx5 {
namespace {

class UpdaterThreadTest : public test::CoreTest {
protected:
    UpdaterThreadTest() { RegisterPackages(GetServices()); }

    // Every package made here carries the product GUID, so only version and date tell one release
    // from another. The dereference relies on the constant being a well-formed GUID.
    static std::unique_ptr<TPackage> Product(TPackageVersion version, DateTime date) {
        auto package = std::make_unique<TPackage>();
        package->GUID = *Guid::Parse(kProductPackageGuid);
        package->Version = version;
        package->Date = date;
        return package;
    }

    static std::unique_ptr<TPEFile> FileElement(const Path& destination, const std::string& content) {
        auto file = std::make_unique<TPEFile>();
        file->GetFieldByName("Destfile")->SetString(destination.string());
        file->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>(content));
        // The fields are filled before PrepareSave is called. EXPECT is used because the ASSERT
        // macros return without a value and do not compile in a function that returns one.
        EXPECT_TRUE(file->PrepareSave());
        return file;
    }

    void Run(TUpdaterThread& thread) {
        thread.Start();
        // Callers read Failed() and the installed files after this, so the thread must have ended
        // first.
        thread.Wait();
        EXPECT_EQ(thread.State(), TUpdaterThreadState::utsFinished);
    }
};

TEST_F(UpdaterThreadTest, AnUpdateIsOfferedOnlyWhenNewerOrOfAnotherDate) {
    const DateTime installed = DateTime::From({2026, 5, 1, 10});
    PackageManager().ImportPackage(*Product(ProductVersion(), installed), false);
    // The stored date plus apart gives the date of the offered package. At an equal version, 4
    // minutes count as the same build and 6 minutes in either direction as another, so the
    // tolerance lies between them. A higher minor version is offered even with an equal date, and
    // a lower major one is refused even 60 minutes later. The casts undo the promotion to int,
    // which the braces would reject as narrowing; major must be at least 1, or the subtraction
    // would wrap to 65535.
    const struct {
        TPackageVersion version;
        std::chrono::minutes apart;
        bool offered;
    } cases[] = {
        {ProductVersion(), std::chrono::minutes(4), false},
        {ProductVersion(), std::chrono::minutes(6), true},
        {ProductVersion(), -std::chrono::minutes(6), true},
        {{ProductVersion().major, static_cast<std::uint16_t>(ProductVersion().minor + 1), 0}, {}, true},
        {{static_cast<std::uint16_t>(ProductVersion().major - 1), 0, 0}, std::chrono::minutes(60), false},
    };
    // No update file has been saved yet, and that has to give false, not an error.
    EXPECT_FALSE(UpdateAvailable());
    for (const auto& [version, apart, offered] : cases) {
        Product(version, installed + apart)->SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);
        EXPECT_EQ(UpdateAvailable(), offered) << version.ToString() << " " << apart.count();
    }
    // Content that cannot be read as a package also has to give false without throwing.
    PutFile("$DATA$\\update.qx5pack", "damaged");
    EXPECT_FALSE(UpdateAvailable());
}

TEST_F(UpdaterThreadTest, EveryRunEndsFinished) {
    // Without a dependency on the restarter package there is nothing for the restarter run to do.
    auto update = Product({9, 0, 0}, Now());
    auto file = std::make_unique<TPEFile>();
    file->GetFieldByName("Destfile")->SetString((Root() / "program").string());
    file->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("binary"));
    ASSERT_TRUE(file->PrepareSave());
    update->AddElement(std::move(file));
    update->SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);
    TUpdaterThread onlyRestarter(UpdatePackageFile(), TUpdaterMode::umOnlyRestarter, nullptr);
    Run(onlyRestarter);
    EXPECT_FALSE(onlyRestarter.Failed());
    // The run succeeded, yet the store does not know the product: this mode leaves the update
    // itself uninstalled.
    EXPECT_EQ(PackageManager().GetPackageInfo(update->GUID), nullptr);

    // The restarter run installs the update, which needs no restarter.
    TUpdaterThread install(UpdatePackageFile(), TUpdaterMode::umIgnoreRestarter, nullptr);
    Run(install);
    EXPECT_FALSE(install.Failed());
    // The same file that the previous run left alone is installed in this mode.
    EXPECT_TRUE(FileExists(Root() / "program"));

    // A fault past loading: the store cannot be written, so the import throws. The run logs it and ends.
    auto later = Product({9, 1, 0}, Now());
    later->SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);
    std::filesystem::rename(Root() / "Packages", Root() / "Packages.away");
    // A plain file now holds the folder's name, so the store cannot simply be created anew at that
    // place.
    PutFile("$DATA$\\Packages", "not a folder");
    TUpdaterThread unstored(UpdatePackageFile(), TUpdaterMode::umIgnoreRestarter, nullptr);
    Run(unstored);
    EXPECT_TRUE(unstored.Failed());
    EXPECT_TRUE(Log().Contains("Update failed:"));
    // The file has to go first, because a folder cannot be renamed onto an existing file. The
    // store is whole again for the next run.
    DeleteFile(Root() / "Packages");
    std::filesystem::rename(Root() / "Packages.away", Root() / "Packages");

    // Well-formed XML that is no usable package fails while loading, so the log gets another
    // message than for the failed import above.
    PutFile("$DATA$\\broken.qx5pack", "<oqxpackage/>");
    TUpdaterThread broken(Root() / "broken.qx5pack", TUpdaterMode::umIgnoreRestarter, nullptr);
    Run(broken);
    EXPECT_TRUE(broken.Failed());
    EXPECT_TRUE(Log().Contains("Error loading package:"));
}

TEST_F(UpdaterThreadTest, TheRestarterRunInstallsTheRestarterThatTheUpdateCarries) {
    // The store knows no restarter package: the one inside the update is the one to install, and nothing else.
    auto update = Product({9, 0, 0}, Now());
    update->AddElement(FileElement(Root() / "program", "binary"));
    // The dependency asks for major version 2 of the restarter, and the sub package added below,
    // version 2.0.0, meets it.
    auto dependency = std::make_unique<TPEDependency>();
    dependency->GetFieldByName("GUID")->SetString(std::string(kRestarterPackageGuid));
    dependency->GetFieldByName("Major version")->SetInt(2);
    update->AddElement(std::move(dependency));
    auto restarter = std::make_unique<TPackage>();
    restarter->GUID = *Guid::Parse(kRestarterPackageGuid);
    restarter->Version = {2, 0, 0};
    restarter->AddElement(FileElement(Root() / "qxrestarter", "tools"));
    update->AddSubPackage(std::move(restarter));
    update->SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);

    TUpdaterThread onlyRestarter(UpdatePackageFile(), TUpdaterMode::umOnlyRestarter, nullptr);
    Run(onlyRestarter);
    EXPECT_FALSE(onlyRestarter.Failed());
    EXPECT_TRUE(FileExists(Root() / "qxrestarter"));
    // The restarter's file was installed from the sub package, while the element of the enclosing
    // update stayed out.
    EXPECT_FALSE(FileExists(Root() / "program"));
    const TPackageInfo* stored = PackageManager().GetPackageInfo(*Guid::Parse(kRestarterPackageGuid));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->installed);
    EXPECT_EQ(PackageManager().GetPackageInfo(update->GUID), nullptr);
}

} // namespace
} // namespace qx5
