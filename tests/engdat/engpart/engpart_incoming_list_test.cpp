/*
 * Checks reading, saving and editing of the binary list of received packages. A Python script
 * writes the input files on its own, so a layout error shared by LoadList and SaveList cannot
 * cancel itself out. Tests fill a list with LoadList or AppendLine and change it in memory;
 * SaveList then writes the file. A damaged file is moved aside on load, and a missing one reads as
 * an empty list.
 */
#include "engdat/engpart/engpart_incoming_list.h"

#include "platform/files.h"
#include "platform/format.h"
#include "support/files.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::engpart {
namespace {

using test::ShellOutput;
using test::Slurp;
using test::Spit;
using test::TempDir;

// Writes a list file from the published layout, with nothing of ours: argv[1] "001" or "002", argv[2] the file,
// argv[3] the count to write in the head (the records are always three).
constexpr const char* kGenerator = R"PY(
import struct, sys
version, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
def s(text, cap):
    data = text.encode('cp1252'); return bytes([len(data)]) + data + bytes(cap - len(data))
out = bytes([10]) + ('EngList' + version).encode() + struct.pack('<i', count)
for n, (sheet, name, pid) in enumerate([(1, 'Zulieferer Süd', 'SUED'), (0, 'Nord', 'NORD'), (7, 'West', 'W' * 20)]):
    engdat = '/in/%s/ENG%02d' % (pid, n)
    if version == '001':
        out += struct.pack('<i', 0xdead) + bytes([sheet]) + struct.pack('<i', 9 - n)
        out += s(engdat, 255) + s(engdat if sheet else '', 255) + s(name, 255) + s(pid, 20)
    else:
        out += struct.pack('<i', 0xdead) + bytes([sheet]) + b'xyz' + struct.pack('<i', 9 - n)
        out += s(engdat, 255) + s(engdat if sheet else '', 255) + s(name, 255) + s(pid, 20) + s('', 255) + b'abc'
open(path, 'wb').write(out)
)PY";

class EngpartIncomingListTest : public testing::Test {
protected:
    // Each call writes the same path again, so a caller that needs the bytes must read them before
    // generating the next file.
    Path Generate(const char* version, int count = 3) {
        const Path script = Spit(dir / "gen.py", kGenerator);
        const Path file = dir / "IncomingFiles.dat";
        ShellOutput(Format("/usr/bin/python3 %s %s %s %d", script, version, file, count));
        return file;
    }

    TempDir dir;
};

TEST_F(EngpartIncomingListTest, BothVersionsAreReadAndSavedInTheCurrentOne) {
    for (const char* version : {"001", "002"}) {
        SCOPED_TRACE(version);
        EngpartIncomingList list(Generate(version));
        list.LoadList();
        ASSERT_EQ(list.Lines().size(), 3u);
        const EngpartLine& first = list.Lines()[0];
        EXPECT_TRUE(first.isEngpart);
        // The script stores 9, 8 and 7 as numbers; scrNum comes from the position in the list
        // instead.
        EXPECT_EQ(first.scrNum, 1);
        EXPECT_EQ(first.engdatName, "/in/SUED/ENG00");
        EXPECT_EQ(first.engpartName, "/in/SUED/ENG00");
        EXPECT_EQ(first.partnerName, ToAnsi("Zulieferer Süd"));
        EXPECT_FALSE(list.Lines()[1].isEngpart);
        // The sheet byte is 7 here, so a non-zero value other than 1 counts as well.
        EXPECT_TRUE(list.Lines()[2].isEngpart);
        EXPECT_EQ(list.Lines()[2].scrNum, 3);
        EXPECT_EQ(list.Lines()[2].partnerID, AnsiString(20, 'W'));

        // Saved, the file is the current version with the same entries and the layout the outside tool writes.
        list.SaveList();
        const std::string saved = Slurp(list.File());
        // The literal is split because the hex escape would otherwise take the E of EngList as
        // another digit. 0x0A is the length of the ten characters after it.
        EXPECT_EQ(saved.substr(0, 11), "\x0A"
                                       "EngList002");
        // The head is 1 + 10 + 4 = 15 bytes. A record is 4 + 1 + 3 + 4 = 12 bytes, then three
        // names of 256, a key code of 21, another 256 and 3 filler bytes: 1060.
        EXPECT_EQ(saved.size(), 15u + 3 * 1060);
        EXPECT_EQ(saved[15 + 1060 + 12], static_cast<char>(14)); // the second entry's ENGDAT name length
        EngpartIncomingList again(list.File());
        again.LoadList();
        EXPECT_EQ(again.Lines(), list.Lines());
    }
}

TEST_F(EngpartIncomingListTest, DeletingRenumbersAndAVanishedPackageGoes) {
    EngpartIncomingList list(dir / "list.dat");
    // The entries name real files, since RemoveVanished later drops those no longer on disk.
    for (const char* name : {"a", "b", "c"})
        list.AppendLine({.engdatName = ToAnsi(Spit(dir / name, "x").string()), .partnerID = "P"});
    list.RemoveListElement(1);
    ASSERT_EQ(list.Lines().size(), 2u);
    EXPECT_EQ(list.Lines()[1].scrNum, 2);
    EXPECT_EQ(list.Lines()[1].engdatName, ToAnsi((dir / "c").string()));
    list.SaveList();
    EXPECT_EQ(Slurp(list.File()).size(), 15u + 2 * 1060);

    std::filesystem::remove(dir / "a");
    EXPECT_TRUE(list.RemoveVanished());
    ASSERT_EQ(list.Lines().size(), 1u);
    EXPECT_EQ(list.Lines()[0].scrNum, 1);
    EXPECT_FALSE(list.RemoveVanished());
}

TEST_F(EngpartIncomingListTest, ANameThatDoesNotFitIsRefusedAndTheKeyCodeIsCut) {
    EngpartIncomingList list(dir / "list.dat");
    // A length byte counts to 255 at most, so 256 characters cannot be stored and nothing is
    // appended.
    EXPECT_THROW(list.AppendLine({.engdatName = AnsiString(256, 'x')}), Exception);
    EXPECT_TRUE(list.Lines().empty());
    EXPECT_EQ(list.AppendLine({.engdatName = AnsiString(255, 'x'), .partnerID = AnsiString(25, 'K')}).partnerID,
              AnsiString(20, 'K'));
}

TEST_F(EngpartIncomingListTest, ADamagedListIsKeptAsideAndReported) {
    const std::string good = Slurp(Generate("002"));
    // The last case overwrites byte 780 of the first record, 12 + 3 * 256, which is the key code's
    // length: 0x15 is 21, one above its 20. The file size stays right, so only a check of the
    // length itself can catch it.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"count above the records", Slurp(Generate("002", 4))},
        {"negative count", Slurp(Generate("002", -1))},
        {"cut in a record", good.substr(0, good.size() - 1)},
        {"cut in the head", good.substr(0, 12)},
        {"length byte above its field", good.substr(0, 15 + 780) + '\x15' + good.substr(15 + 781)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // The case name doubles as a directory, giving each case its own list and .damaged file.
        const Path file = Spit(dir / what / "IncomingFiles.dat", bytes);
        EngpartIncomingList list(file);
        EXPECT_THROW(list.LoadList(), EEngpartListError);
        EXPECT_TRUE(list.Lines().empty());
        EXPECT_FALSE(FileExists(file));
        EXPECT_EQ(Slurp(dir / what / "IncomingFiles.dat.damaged"), bytes);
    }
    EngpartIncomingList missing(dir / "none.dat");
    missing.LoadList();
    EXPECT_TRUE(missing.Lines().empty());
}

} // namespace
} // namespace qx5::engpart
