// Installing a package of 1,000 small files against `tar -x` of the same files (alone, and followed by a sync), the
// memory that verifying and installing a package element of 1 GiB takes from the store, and the memory that a package
// file of the kind that downloads, exports and history copies are takes to load and install with 1 GiB inline.

#include "bench/support/measure.h"
#include "common/support/core_fixture.h"
#include "packages/file_elements.h"
#include "packages/package_manager.h"
#include "packages/register.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/files.h"
#include "support/shell.h"

#include <cstdio>

using namespace qx5;

namespace {

constexpr int kFiles = 1000;
constexpr std::size_t kFileSize = 4096;
constexpr int kMegabytes = 1024;
constexpr int kPortableMegabytes = 1024;

std::unique_ptr<TPackage> NewPackage(std::string_view guid) {
    auto package = std::make_unique<TPackage>();
    package->GUID = *Guid::Parse(guid);
    package->Name = "Bench";
    package->Version = {1, 0, 0};
    return package;
}

void AddFile(TPackage& package, const std::string& destination, std::unique_ptr<Stream> data) {
    auto file = std::make_unique<TPEFile>();
    file->GetFieldByName("Destfile")->SetString(destination);
    file->GetFieldByName("Data")->SetStream(std::move(data));
    if (!file->PrepareSave())
        throw Exception("incomplete element");
    package.AddElement(std::move(file));
}

void Install(const Guid& guid) {
    if (!PackageManager().InstallPackage(guid, true, false))
        throw Exception("The package did not install");
}

} // namespace

int Run() {
    test::CoreServices services;
    RegisterPackages(services.GetServices());
    const Path root = services.Root();

    // 1,000 files: the same bytes once as a package in the store and once as a tar archive.
    const Path source = root / "source";
    ForceDirectories(source);
    auto many = NewPackage("{B0000000-0000-4000-8000-000000000001}");
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = Format("f%04d.dat", i);
        const std::string data = test::Noise(kFileSize, static_cast<unsigned>(i));
        test::Spit(source / name, data);
        AddFile(*many, (root / "installed" / name).string(), std::make_unique<MemoryStream>(data));
    }
    PackageManager().UpdatePackage(*many);
    test::ShellOutput("tar -cf files.tar -C source .", root);
    double tar = 1e9;
    double tarSync = 1e9;
    double install = 1e9;
    for (int run = 0; run < 5; ++run) {
        std::filesystem::remove_all(root / "untarred");
        ForceDirectories(root / "untarred");
        tar = std::min(tar, bench::Seconds([&] { test::ShellOutput("tar -xf files.tar -C untarred", root); }));
        // tar leaves the files to the page cache; an installation waits until they are on disk.
        std::filesystem::remove_all(root / "untarred");
        ForceDirectories(root / "untarred");
        tarSync = std::min(tarSync, bench::Seconds([&] {
                               test::ShellOutput("tar -xf files.tar -C untarred && sync -f untarred", root);
                           }));
        std::filesystem::remove_all(root / "installed");
        install = std::min(install, bench::Seconds([&] { Install(many->GUID); }));
    }
    bench::ReportRatio("install 1,000 files vs tar -x", install, tar, 2.0);
    bench::ReportRatio("install 1,000 files vs tar -x and sync", install, tarSync, 2.0);

    // 1 GiB in one element: into the store, then its hash checked and the file written beside its target.
    {
        TFileStreamEx big(root / "big", FileMode::CreateNew);
        const std::string block = test::Noise(1024 * 1024);
        for (int i = 0; i < kMegabytes; ++i)
            big.Write(block);
    }
    auto large = NewPackage("{B0000000-0000-4000-8000-000000000002}");
    AddFile(*large, (root / "big.installed").string(), std::make_unique<TFileStreamEx>(root / "big"));
    PackageManager().UpdatePackage(*large);
    large.reset();
    std::filesystem::remove(root / "big");
    Install(*Guid::Parse("{B0000000-0000-4000-8000-000000000002}"));
    bench::ReportAmount("memory, 1 GiB element stored, verified and installed", bench::PeakMegabytes(), "MB", 100);

    // A downloaded package arrives with its data inline. The document is written here piece by piece, so that only
    // loading, importing and installing it count.
    {
        TFileStreamEx file(root / "inline.qx5pack", FileMode::CreateNew);
        file.Write("<oqxpackage><name>Inline</name><guid>{B0000000-0000-4000-8000-000000000003}</guid>"
                   "<majorver>1</majorver><minorver>0</minorver><elements><file><destfile>" +
                   (root / "inline.installed").string() + "</destfile><data><![CDATA[");
        // Whole blocks of three bytes, so that their base64 texts join into one.
        const std::string block = test::Noise(3 << 18);
        HashSink digest(HashAlgorithm::Sha1);
        for (std::size_t done = 0; done < static_cast<std::size_t>(kPortableMegabytes) << 20; done += block.size()) {
            file.Write(ToBase64(block));
            digest.Write(block);
        }
        file.Write("]]></data><hash>" + ToLowerHex(digest.Digest()) + "</hash></file></elements></oqxpackage>");
    }
    {
        auto downloaded = PackageManager().LoadFile(root / "inline.qx5pack");
        PackageManager().ImportPackage(*downloaded, false);
    }
    Install(*Guid::Parse("{B0000000-0000-4000-8000-000000000003}"));
    bench::ReportAmount(Format("memory, %d MiB element loaded from a package file and installed", kPortableMegabytes),
                        bench::PeakMegabytes(), "MB", 100);
    return 0;
}

int main() {
    // An exception that left main would skip the destructors that delete the gigabytes written here.
    try {
        return Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
