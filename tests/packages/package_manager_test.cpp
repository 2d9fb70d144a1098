/*
 * Follows packages from their making in memory to their effect on disk. A package is built with
 * one file element, saved as a portable document or imported into the store below the test's root
 * folder, loaded again, and installed, which writes the element's data to its destination. Import
 * has to come before install, history and rollback, since those work on what the store holds. The
 * failure tests limit the size of files or spoil a hash, a name or the document, and then check
 * that the earlier state is still there. Test and package manager share the root folder, so many
 * checks simply list or read its files.
 */
#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "packages/file_elements.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"
#include "packages/register.h"
#include "packages/updater_thread.h"
#include "platform/compression.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/full_disk.h"
#include "support/shell.h"

namespace qx5 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives the tests a registered package manager and helpers that build small packages and read
// files back. The registration is done in the constructor, before a test body can ask for the
// manager.
class PackageTest : public test::CoreTest {
protected:
    PackageTest() { RegisterPackages(GetServices()); }

    // The date is fixed, so two packages made here with the same version also have the same date.
    // The import test relies on that when it expects the second one to be turned down as already
    // present.
    static std::unique_ptr<TPackage> FilePackage(const Guid& guid, TPackageVersion version, const std::string& dest,
                                                 const std::string& content) {
        auto package = std::make_unique<TPackage>();
        package->GUID = guid;
        package->Name = "Sample";
        package->Version = version;
        package->Date = DateTime::From({2026, 3, 1, 12});
        auto file = std::make_unique<TPEFile>();
        file->GetFieldByName("Destfile")->SetString(dest);
        file->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>(content));
        // Runs after the fields are set, because it prepares the element from them. It is an
        // EXPECT since an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(file->PrepareSave());
        package->AddElement(std::move(file));
        return package;
    }

    // Names the package by GUID and the version by its three parts, each in a field of its own.
    // Only the reference is stored, so the package it names need not exist yet.
    static std::unique_ptr<TPEDependency> DependencyOn(const Guid& guid, TPackageVersion version) {
        auto dependency = std::make_unique<TPEDependency>();
        dependency->GetFieldByName("GUID")->SetString(guid.ToString());
        dependency->GetFieldByName("Major version")->SetInt(version.major);
        dependency->GetFieldByName("Minor version")->SetInt(version.minor);
        dependency->GetFieldByName("Build version")->SetInt(version.build);
        return dependency;
    }

    static std::string Content(const Path& file) {
        TFileStreamEx stream(file);
        return stream.ReadAll();
    }

    std::vector<std::string> StoreFiles() { return DirContent(Root() / "Packages", "*"); }

    TPackageManager& Manager() { return PackageManager(); }
    const Guid guid_ = *Guid::Parse("{0A1B2C3D-0000-4000-8000-000000000001}");
};

TEST_F(PackageTest, TagsKeepOnlyLetters) {
    EXPECT_EQ(PackageTag("Major version"), "majorversion");
    EXPECT_EQ(PackageTag("Text file add line"), "textfileaddline");
    EXPECT_EQ(TPETextFileAddLine().GetTag(), "textfileaddline");
    // The message element's tag is not simply its class name in small letters, so it is pinned
    // here; documents depend on it.
    EXPECT_EQ(TPEMessage().GetTag(), "messagefile");
}

TEST_F(PackageTest, PortableAndLocalFlavoursReadBack) {
    const Path target = Root() / "out" / "a.txt";
    auto package = FilePackage(guid_, {1, 2, 0}, target.string(), "hello");
    const Path exported = Root() / "x.qx5pack";
    package->SaveToFile(exported, PackageFlavour::Portable);
    const std::string bytes = Content(exported);
    ASSERT_GE(bytes.size(), 2U);
    // The two bytes that begin each gzip stream: the portable flavour is compressed.
    EXPECT_EQ(bytes.substr(0, 2), "\x1F\x8B");
    // An outside tool reads the document.
    EXPECT_THAT(test::ShellOutput("gzip -dc x.qx5pack | xmllint --xpath 'string(/oqxpackage/majorver)' -", Root()),
                HasSubstr("1"));
    // A build number of 0 is left out of the document. The version check after loading shows that
    // a missing one is read as 0 again.
    EXPECT_EQ(test::ShellOutput("gzip -dc x.qx5pack | xmllint --xpath 'count(/oqxpackage/build)' -", Root()), "0\n");

    const auto loaded = Manager().LoadFile(exported);
    EXPECT_EQ(loaded->GUID, guid_);
    EXPECT_EQ(loaded->Version, (TPackageVersion{1, 2, 0}));
    EXPECT_EQ(loaded->Date, package->Date);
    ASSERT_EQ(loaded->GetElementCount(), 1);
    // The text names the size and not the content: "hello" has 5 bytes.
    EXPECT_EQ(loaded->GetElements(0).GetFieldByName("Data")->ToTextString(), "Data (5 byte)");

    // Into the store: the data goes to a side file, which a second save keeps, and which the document names.
    Manager().ImportPackage(*loaded, false);
    EXPECT_THAT(StoreFiles(), ElementsAre(guid_.ToString() + ".data000", guid_.ToString() + ".qx5pack"));
    const auto stored = Manager().GetPackage(guid_);
    EXPECT_EQ(Content(TPackage::DataFolder() / stored->GetElements(0).GetFieldByName("Data")->DataFileName()), "hello");
    // The stored flavour begins with the UTF-8 byte order mark, so it is plain XML and not gzip.
    EXPECT_EQ(Content(Root() / "Packages" / (guid_.ToString() + ".qx5pack")).substr(0, 3), "\xEF\xBB\xBF");

    // Without its data file the package cannot be exported, and the file aimed at is not made.
    const Path dataFile = TPackage::DataFolder() / stored->GetElements(0).GetFieldByName("Data")->DataFileName();
    DeleteFile(dataFile);
    EXPECT_THROW(Manager().ExportPackage(guid_, Root() / "y.qx5pack"), std::exception);
    EXPECT_FALSE(FileExists(Root() / "y.qx5pack"));
}

TEST_F(PackageTest, ForeignDocumentsAndDataFileNamesAreRefused) {
    // The $DATA$ prefix stands for the root folder here, so files put this way can be reached
    // through Root() too.
    const Path foreign = PutFile("$DATA$\\foreign.xml", "<other/>");
    EXPECT_THAT([&] { Manager().LoadFile(foreign); },
                testing::ThrowsMessage<Exception>(HasSubstr("Root node not found")));
    // A package cut off in the middle says where its XML broke, and is not called something else.
    const Path cut = PutFile("$DATA$\\cut.qx5pack", "<oqxpackage><name>x</name><guid>");
    EXPECT_THAT([&] { Manager().LoadFile(cut); },
                testing::ThrowsMessage<Exception>(
                    testing::AllOf(HasSubstr("its XML is damaged"), testing::Not(HasSubstr("Root node not found")))));

    // A document from outside names a file to read: it gets no data, and installs nothing.
    PutFile("$DATA$\\secret.txt", "secret");
    // Seen from the store folder, "../secret.txt" is the file just written. It exists and can be
    // read, so empty data can only come from the refusal of the name.
    const std::string document =
        "<oqxpackage><name>x</name><guid>" + guid_.ToString() +
        "</guid><majorver>1</majorver><minorver>0</minorver><elements><file><destfile>" + (Root() / "leak").string() +
        "</destfile><data file=\"../secret.txt\"/><hash>x</hash></file></elements></oqxpackage>";
    const auto package = Manager().LoadFile(PutFile("$DATA$\\in.qx5pack", document));
    // The name is dropped while loading, so no later step can follow it.
    EXPECT_EQ(package->GetElements(0).GetFieldByName("Data")->DataFileName(), "");
    EXPECT_FALSE(package->Execute(true));
    EXPECT_FALSE(FileExists(Root() / "leak"));
}

TEST_F(PackageTest, InlineDataPassesThroughFilesAndIsWrittenAsTheDocumentSays) {
    // Larger than the blocks that the reader and the writer move; once in CDATA, once as text over several lines.
    const std::string first = test::Noise(700000, 7);
    const std::string second = test::Noise(5000, 8);
    // 2400 is a multiple of 3, so the first part encodes to 3200 characters without padding. The
    // two parts therefore form one valid base64 text once the line breaks and spaces are skipped.
    const std::string lines = "\n" + ToBase64(second.substr(0, 2400)) + "\n  " + ToBase64(second.substr(2400)) + "\n";
    const auto element = [](std::string_view dest, std::string_view data, std::string_view hash) {
        return "<file><destfile>" + std::string(dest) + "</destfile><data>" + std::string(data) + "</data><hash>" +
               std::string(hash) + "</hash></file>";
    };
    // Lower-case hex, the form in which the data field reports its known hash below.
    const auto sha1 = [](std::string_view data) { return ToLowerHex(Hash(HashAlgorithm::Sha1, data)); };
    const std::string document =
        "<oqxpackage><name>Inline</name><guid>" + guid_.ToString() +
        "</guid><majorver>1</majorver><minorver>0</minorver><elements>" +
        element((Root() / "one").string(), "<![CDATA[" + ToBase64(first) + "]]>", sha1(first)) +
        element((Root() / "two").string(), lines, sha1(second)) + "</elements></oqxpackage>";
    const Path file = Root() / "in.qx5pack";
    {
        // The stream is declared before the sink that writes into it, and the block closes both
        // before the file is loaded.
        TFileStreamEx out(file, FileMode::Create);
        DeflateSink compressed(out, CompressionFormat::Gzip);
        compressed.Write(document);
        // Writes the rest of the compressed data and the gzip trailer; without it the file would
        // be cut short.
        compressed.Finish();
    }
    // Reads the directory itself, so that temporary files with hidden names are counted too. The
    // order of a directory iterator is not specified, hence the sort.
    const auto allStoreFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Root() / "Packages"))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    };
    {
        // Loaded and dropped: its decoded data goes with it.
        const auto dropped = Manager().LoadFile(file);
        // The hash is known right after loading, before anyone has asked for the stream.
        EXPECT_EQ(dropped->GetElements(0).GetFieldByName("Data")->KnownHash(), sha1(first));
    }
    EXPECT_THAT(allStoreFiles(), testing::IsEmpty());

    auto package = Manager().LoadFile(file);
    for (const auto& [index, data] : {std::pair{0, first}, std::pair{1, second}}) {
        // The element keeps the stream, so the package has to outlive this pointer.
        Stream* stream = package->GetElements(index).GetFieldByName("Data")->GetStream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->ReadAll(), data);
    }

    // The streamed portable document is the one that the whole tree serialises to.
    const Path exported = Root() / "out.qx5pack";
    package->SaveToFile(exported, PackageFlavour::Portable);
    const auto inflated = [&](const Path& from) {
        TFileStreamEx in(from);
        InflateSource plain(in);
        return plain.ReadAll();
    };
    const std::string written = inflated(exported);
    // Parsing the streamed text and writing it again with the same options must give the same
    // bytes, so the two ways of writing cannot drift apart.
    EXPECT_EQ(written, XmlDocument::Parse(written).ToXml({.indent = true, .byteOrderMark = true, .standalone = true}));
    EXPECT_EQ(Manager().LoadFile(exported)->GetElements(0).GetFieldByName("Data")->GetStream()->ReadAll(), first);

    // Importing renames the decoded files into data files; installing checks and writes them.
    Manager().ImportPackage(*package, false);
    package.reset();
    // The package object is gone by now, so these files belong to the store and do not depend on
    // the object they came from.
    EXPECT_THAT(allStoreFiles(), ElementsAre(guid_.ToString() + ".data000", guid_.ToString() + ".data001",
                                             guid_.ToString() + ".qx5pack"));
    ASSERT_TRUE(Manager().InstallPackage(guid_, true, false));
    EXPECT_EQ(Content(Root() / "one"), first);
    EXPECT_EQ(Content(Root() / "two"), second);

    // Damaged data fails the load and leaves nothing behind.
    const std::string damaged = ReplaceAll(document, "<![CDATA[", "<![CDATA[*");
    EXPECT_THAT([&] { Manager().LoadFile(test::Spit(Root() / "bad.qx5pack", damaged)); },
                testing::ThrowsMessage<EConvertError>(HasSubstr("Invalid base64")));
    // Still the three files of the import: what was decoded before the error has been removed.
    EXPECT_EQ(allStoreFiles().size(), 3U);
}

TEST_F(PackageTest, DataFilesGoWithTheSaveThatStopsNamingThem) {
    auto package = FilePackage(guid_, {1, 0, 0}, (Root() / "a.txt").string(), "a");
    auto second = std::make_unique<TPEFile>();
    second->GetFieldByName("Destfile")->SetString((Root() / "b.txt").string());
    second->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("b"));
    ASSERT_TRUE(second->PrepareSave());
    package->AddElement(std::move(second));
    Manager().ImportPackage(*package, false);
    const std::vector<std::string> both{guid_.ToString() + ".data000", guid_.ToString() + ".data001",
                                        guid_.ToString() + ".qx5pack"};
    EXPECT_EQ(StoreFiles(), both);
    // A data file of the package that the store file does not name goes with the next save, here the installation's.
    test::Spit(TPackage::DataFolder() / (guid_.ToString() + ".data007"), "left over");
    // Installing also saves the store file, which is what clears away the stray data file.
    ASSERT_TRUE(Manager().InstallPackage(guid_, true, false));
    EXPECT_EQ(StoreFiles(), both);

    auto edited = Manager().GetPackage(guid_);
    // Taken before the deletion, which moves the second element to index 0.
    const std::string kept = edited->GetElements(1).GetFieldByName("Data")->DataFileName();
    edited->DeleteElement(0);
    Manager().UpdatePackage(*edited);
    // The remaining data file keeps its name; it is not numbered anew from 000.
    EXPECT_THAT(StoreFiles(), ElementsAre(kept, guid_.ToString() + ".qx5pack"));

    // A newer version without data, from outside, leaves none of the old data files.
    TPackage empty;
    empty.GUID = guid_;
    // The version has to be higher than the stored 1.0.0, or the import would change nothing.
    empty.Version = {2, 0, 0};
    Manager().ImportPackage(empty, false);
    EXPECT_THAT(StoreFiles(), ElementsAre(guid_.ToString() + ".qx5pack"));
}

TEST_F(PackageTest, AStoreSaveThatCannotWriteItsDataKeepsTheStoredVersion) {
    const Path target = Root() / "t.txt";
    Manager().ImportPackage(*FilePackage(guid_, {1, 0, 0}, target.string(), "one"), false);
    // Twice the limit set below, so writing the data fails part of the way.
    auto bigger = FilePackage(guid_, {1, 1, 0}, target.string(), std::string(200000, 'x'));
    {
        // Stands in for a full disk and holds only inside this block, since the checks after it
        // have to write again.
        const test::FileSizeLimit full(100000);
        EXPECT_THROW(Manager().UpdatePackage(*bigger), std::exception);
    }
    // Three views must agree on the old version: the manager's list, the document in the store
    // and, through the installation, the data file.
    EXPECT_EQ(Manager().GetPackageInfo(guid_)->version, (TPackageVersion{1, 0, 0}));
    const auto stored = Manager().GetPackage(guid_);
    EXPECT_EQ(stored->Version, (TPackageVersion{1, 0, 0}));
    ASSERT_TRUE(Manager().InstallPackage(guid_, true, false));
    EXPECT_EQ(Content(target), "one");
    // The failed save must not leave its temporary file in the store.
    for (const auto& entry : std::filesystem::directory_iterator(Root() / "Packages"))
        EXPECT_FALSE(IsHiddenTempName(entry.path())) << entry.path();
}

TEST_F(PackageTest, ListingHistoryAndTheWaitingUpdateDecodesNoneOfTheirData) {
    // The copies carry their data inline; decoding it would write more than the file size limit allows.
    const Path target = Root() / "t.txt";
    Manager().ImportPackage(*FilePackage(guid_, {1, 0, 0}, target.string(), test::Noise(300000, 1)), false);
    // Moves version 1.0.0 into the history together with its 300000 bytes of data.
    Manager().ImportPackage(*FilePackage(guid_, {1, 1, 0}, target.string(), "small"), false);
    auto update = FilePackage(*Guid::Parse(kProductPackageGuid), {99, 0, 0}, target.string(), test::Noise(300000, 2));
    update->SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);
    // Set only after the large files exist, and kept to the end of the test. Decoding either copy
    // would need a file of 300000 bytes and fail.
    const test::FileSizeLimit full(200000);
    // With false the current version is left out, so only the replaced one is listed.
    const auto history = Manager().GetPackageHistory(guid_, false);
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0].version, (TPackageVersion{1, 0, 0}));
    const auto waiting = AvailableUpdateInfo();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->version, (TPackageVersion{99, 0, 0}));
}

TEST_F(PackageTest, ImportKeepsHistoryAndRefusesOlderVersions) {
    const Path target = Root() / "t.txt";
    Manager().ImportPackage(*FilePackage(guid_, {1, 0, 0}, target.string(), "one"), false);
    Manager().ImportPackage(*FilePackage(guid_, {1, 1, 0}, target.string(), "two"), false);
    // An older version is logged and ignored, not treated as an error.
    Manager().ImportPackage(*FilePackage(guid_, {1, 0, 0}, target.string(), "old"), false);
    EXPECT_TRUE(Log().Contains("Newer version of package already exists. No update necessary."));
    // The content differs while version and date are equal. The installation below writes "two",
    // so this content was not taken.
    Manager().ImportPackage(*FilePackage(guid_, {1, 1, 0}, target.string(), "same"), false);
    EXPECT_TRUE(Log().Contains("Package with same version (and date) already exists."));

    // With true the current version is included. The list runs from the oldest to the newest.
    const auto history = Manager().GetPackageHistory(guid_, true);
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0].version, (TPackageVersion{1, 0, 0}));
    EXPECT_EQ(history[1].version, (TPackageVersion{1, 1, 0}));

    ASSERT_TRUE(Manager().InstallPackage(guid_, true, false));
    EXPECT_EQ(Content(target), "two");
    EXPECT_TRUE(Manager().GetPackageInfo(guid_)->installed);

    // Back to 1.0: the current version goes to the history first, so that this can be undone too.
    const auto older = Manager().LoadFile(history[0].fileName);
    // Going back also installs: the target changes without a call to InstallPackage.
    ASSERT_TRUE(Manager().RollbackPackage(*older, false));
    EXPECT_EQ(Content(target), "one");
    // Now 1.0.0 and 1.1.0 are both in the history; the rollback has added the second.
    EXPECT_EQ(Manager().GetPackageHistory(guid_, false).size(), 2U);

    Manager().DeletePackage(guid_);
    EXPECT_EQ(Manager().GetPackageInfo(guid_), nullptr);
    // Deleting takes the package out of the store but leaves its history files.
    EXPECT_TRUE(FileExists(TPackageManager::HistoryFileName(guid_, 1)));
}

TEST_F(PackageTest, DependenciesRunFirstAndCyclesEnd) {
    const Guid other = *Guid::Parse("{0A1B2C3D-0000-4000-8000-000000000002}");
    auto base = FilePackage(other, {2, 0, 0}, (Root() / "base.txt").string(), "base");
    auto top = FilePackage(guid_, {1, 0, 0}, (Root() / "top.txt").string(), "top");
    // Together with the next line this closes the circle: each package requires the other in
    // exactly the version that is stored.
    top->AddElement(DependencyOn(other, {2, 0, 0}));
    base->AddElement(DependencyOn(guid_, {1, 0, 0}));
    Manager().ImportPackage(*base, false);
    Manager().ImportPackage(*top, false);

    // The import accepts such a pair; the cycle is found when the dependencies are followed. It
    // has to end in a refusal and not in endless recursion.
    EXPECT_FALSE(Manager().InstallPackage(guid_, true, false));
    EXPECT_TRUE(Log().Contains("Cyclic dependency"));
    EXPECT_EQ(Manager().GetPackage(guid_)->Validate().Value, TValidateResultValue::vrNotInstalled);

    const Path exported = Root() / "e.qx5pack";
    Manager().ExportPackage(guid_, exported);
    // The export packs the required package into the file. That one requires the first package
    // again, which is not packed a second time, so the count stays at 1.
    EXPECT_EQ(Manager().LoadFile(exported)->GetSubPackageCount(), 1);

    // Newer versions without dependencies put the cyclic ones into the history; going back to them ends in an error
    // before anything is restored.
    Manager().ImportPackage(*FilePackage(other, {2, 1, 0}, (Root() / "base.txt").string(), "base 2.1"), false);
    Manager().ImportPackage(*FilePackage(guid_, {1, 1, 0}, (Root() / "top.txt").string(), "top 1.1"), false);
    const auto history = Manager().GetPackageHistory(guid_, false);
    // Only 1.0.0, the version with the dependency, has been replaced so far.
    ASSERT_EQ(history.size(), 1U);
    const auto earlier = Manager().LoadFile(history.front().fileName);
    EXPECT_THROW(Manager().RollbackPackage(*earlier, false), ESysWatchException);
    EXPECT_TRUE(Log().Contains("Cyclic dependency of package " + guid_.ToString()));
    // Both packages are checked, because a rollback that stopped halfway could have changed the
    // required one already.
    EXPECT_EQ(Manager().GetPackageInfo(guid_)->version, (TPackageVersion{1, 1, 0}));
    EXPECT_EQ(Manager().GetPackageInfo(other)->version, (TPackageVersion{2, 1, 0}));
}

TEST_F(PackageTest, AFileIsReplacedWholeOrNotAtAll) {
    const Path target = Root() / "dest.bin";
    auto package = FilePackage(guid_, {1, 0, 0}, target.string(), std::string(200000, 'x'));
    // The data does not match its hash: nothing is written.
    package->GetElements(0).GetFieldByName("Hash")->SetString(std::string(40, '0'));
    EXPECT_FALSE(package->Execute(true));
    EXPECT_FALSE(FileExists(target));

    PutFile("$DATA$\\dest.bin", "old");
    auto good = FilePackage(guid_, {1, 0, 0}, target.string(), std::string(200000, 'x'));
    {
        // The limit is half the size of the new content, so the write breaks off in the middle.
        const test::FileSizeLimit full(100000);
        EXPECT_FALSE(good->Execute(true));
    }
    // The old content survives, so the target is not overwritten in place while the data is still
    // being written.
    EXPECT_EQ(Content(target), "old");
    EXPECT_TRUE(good->Execute(true));
    EXPECT_EQ(Content(target).size(), 200000U);
    EXPECT_EQ(good->Validate().Value, TValidateResultValue::vrInstalled);

    // A package whose second element fails leaves the first one's target as it was.
    auto two = FilePackage(guid_, {1, 0, 0}, target.string(), "first element");
    auto broken = FilePackage(guid_, {1, 0, 0}, (Root() / "second").string(), "second element");
    broken->GetElements(0).GetFieldByName("Hash")->SetString(std::string(40, '0'));
    // RemoveElement hands over the element, and the receiving package owns it from here on. The
    // package now has a good first element and a spoiled second one.
    two->AddElement(broken->RemoveElement(broken->GetElements(0)));
    EXPECT_FALSE(two->Execute(true));
    // The 200000 bytes come from the run before. Had the first element's new data stayed, the file
    // would hold the 13 characters of "first element".
    EXPECT_EQ(Content(target).size(), 200000U);
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
        EXPECT_FALSE(IsHiddenTempName(entry.path())) << entry.path(); // nothing half-written stays behind
}

TEST_F(PackageTest, EdiNamesStayInTheirFolder) {
    // A step up, an absolute path, a path that goes down once and up twice, and no name at all:
    // none of them gives a file inside the folder.
    for (const char* name : {"../escape.msg", "/etc/passwd", "a/../../b", ""}) {
        TPEMessage message;
        message.GetFieldByName("Message")->SetString(name);
        message.GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("m"));
        // Makes the hash fit the data, so that only the name can be the reason for the refusal.
        message.UpdateHashFromData();
        EXPECT_FALSE(message.Execute(true)) << name;
    }
    // The counterpart: a plain file name is accepted, and validation then finds the file in place.
    TPEFilter filter;
    filter.GetFieldByName("Filter")->SetString("in.flt");
    filter.GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("f"));
    ASSERT_TRUE(filter.PrepareSave());
    EXPECT_TRUE(filter.Execute(true));
    EXPECT_EQ(filter.Validate().Value, TValidateResultValue::vrInstalled);
}

TEST_F(PackageTest, ALineIsAddedOnceInAnyCase) {
    const Path file = PutFile("$DATA$\\list.txt", "first\r\n");
    TPETextFileAddLine line;
    line.GetFieldByName("Filename")->SetString(file.string());
    line.GetFieldByName("Line")->SetString("Second");
    EXPECT_EQ(line.Validate().Value, TValidateResultValue::vrNotInstalled);
    EXPECT_TRUE(line.Execute(true));
    line.GetFieldByName("Line")->SetString("SECOND");
    // The line is there already in another case, so this succeeds without writing.
    EXPECT_TRUE(line.Execute(true));
    // The line was added once, in the spelling of the first call and with its own CR LF at the
    // end.
    EXPECT_EQ(Content(file), "first\r\nSecond\r\n");
    // Validation ignores case as well: the element now asks for "SECOND" and is satisfied by
    // "Second".
    EXPECT_EQ(line.Validate().Value, TValidateResultValue::vrInstalled);
}

} // namespace
} // namespace qx5
