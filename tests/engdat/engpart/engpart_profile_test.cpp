#include "engdat/engpart/engpart_profile.h"

#include "platform/format.h"
#include "support/files.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::engpart {
namespace {

using test::Shell;
using test::ShellOutput;
using test::Slurp;
using test::Spit;
using test::TempDir;

// Writes profile files from the published record layouts, with nothing of ours: argv[1] is "v3" or "v2", argv[2]
// the file. A version 3 partner profile has two companies (2 and 1 locations), a contact, a CAD system, a data
// format, a department with two end receivers, and own settings for both companies.
constexpr const char* kGenerator = R"PY(
import struct, sys

def rec(size): return bytearray(size)
def s(b, off, cap, text):
    data = text.encode('cp1252'); assert len(data) <= cap
    b[off] = len(data); b[off+1:off+1+len(data)] = data
def i(b, off, v): struct.pack_into('<i', b, off, v)
def avail(b, off, windows):
    for day in range(7):
        for k in range(6): i(b, off + 4*(6*day + k), windows[k])

def address(b, tag, bez, firma):
    s(b, 0, 20, tag); s(b, 21, 20, bez); s(b, 42, 17, 'PID-' + bez); s(b, 60, 35, firma); s(b, 96, 35, 'Werk ' + bez)
    s(b, 132, 35, 'Hauptstr. 1'); s(b, 168, 10, '12345'); s(b, 179, 35, 'Köln'); s(b, 298, 3, 'DEU'); s(b, 302, 2, 'DE')

def kompression(b, off, method, keys):
    s(b, off, 40, method); s(b, off+41, 40, 'DES'); i(b, off+84, len(keys))
    for n, key in enumerate(keys): s(b, off+88+41*n, 40, key)

def location(nummer, bez, version):
    b = rec(1772); address(b, '', bez, 'Firma ' + bez)
    s(b, 492, 35, 'Design'); s(b, 531, 3, version); i(b, 536, 2); s(b, 590, 5, 'ENG' + str(nummer)); i(b, 580, 2)
    i(b, 596, nummer); kompression(b, 600, 'GZIP', ['k1', 'k2']); i(b, 1768, 0x7777)
    return b

def company(nummer, bez, count):
    b = rec(92); s(b, 0, 20, bez); s(b, 21, 17, 'C' + bez); s(b, 39, 35, 'Company ' + bez)
    i(b, 76, nummer); i(b, 80, count); i(b, 84, 0x1234); i(b, 88, 0x5678)
    return b

out = bytearray()
if sys.argv[1] == 'v3':
    h = rec(216); s(h, 0, 20, 'EngPartOwn004'); i(h, 24, 3)
    for n, v in enumerate([2, 1, 1, 1, 1]): i(h, 28 + 4*n, v)
    avail(h, 48, [450, 1020, 0, 0, 0, 0]); out += h
    k = rec(216); k[0] = 1; s(k, 1, 20, '0221123'); k[22] = 1; s(k, 23, 20, '10.1.2.3'); i(k, 44, 6619)
    avail(k, 48, [0, 1440, 0, 0, 0, 0]); out += k
    out += company(1, 'A', 2) + location(1, 'A1', '') + location(2, 'A2', '2')
    out += company(2, 'B', 1) + location(1, 'B1', '0')
    c = rec(1644); i(c, 4, 1); s(c, 8, 35, 'Erika Muster'); i(c, 44, 2); s(c, 48, 35, 'CAD'); s(c, 84, 35, 'EDI')
    s(c, 550, 255, 'erika@example.com'); i(c, 848, 2); i(c, 852, 1); i(c, 856, 2); i(c, 1248, 2); i(c, 1252, 1)
    out += c
    cad = rec(560); i(cad, 4, 1); s(cad, 8, 35, 'CATIA'); s(cad, 116, 40, 'V5'); i(cad, 160, 1); i(cad, 164, 1)
    out += cad
    f = rec(384); i(f, 4, 1); s(f, 8, 35, 'STEP'); s(f, 44, 10, 'AP214'); s(f, 348, 35, 'ZIP'); out += f
    d = rec(52); i(d, 4, 1); s(d, 8, 35, 'Entwicklung'); i(d, 44, 2); out += d
    for n, name in [(1, 'Max'), (2, 'Moritz')]:
        e = rec(1052); i(e, 4, n); s(e, 8, 35, name); i(e, 132, 1); e[136] = 1; s(e, 496, 255, name + '@example.com')
        i(e, 836, 1); i(e, 840, 2); i(e, 948, 1); e[952] = 1; out += e
    out += struct.pack('<i', 2)
    for pid, locs in [('OWN-A', 2), ('OWN-B', 1)]:
        p = rec(32); s(p, 4, 17, pid); i(p, 24, locs); out += p
        for n in range(locs):
            l = rec(1180); s(l, 4, 17, pid + str(n)); kompression(l, 24, 'ZIP', ['x']); out += l
else:
    a = rec(492); address(a, 'EngPartOwn002', 'OLD', 'Alte Firma')
    for n, v in enumerate([1, 0, 0, 1]): i(a, 308 + 4*n, v)
    avail(a, 324, [480, 960, 0, 0, 0, 0]); out += a
    out += struct.pack('<i', 3)
    c = rec(532); i(c, 4, 1); s(c, 8, 35, 'Otto'); s(c, 480, 35, 'otto@example.com'); out += c
    d = rec(52); i(d, 4, 1); s(d, 8, 35, 'Konstruktion'); i(d, 44, 1); out += d
    e = rec(496); i(e, 4, 1); s(e, 8, 35, 'Lena'); s(e, 80, 35, 'lena@example.com'); out += e
    own = rec(1156); kompression(own, 0, 'OWNZIP', []); out += own
    partner = rec(1156); kompression(partner, 0, 'PARTNERZIP', ['p']); out += partner
    pid = rec(18); s(pid, 0, 17, 'MYID'); out += pid
    name = rec(6); s(name, 0, 5, 'ENGXY'); out += name
    out += struct.pack('<i', 1)
open(sys.argv[2], 'wb').write(out)
)PY";

class EngpartProfile : public testing::Test {
protected:
    Path Generate(const char* version) {
        const Path script = Spit(dir / "gen.py", kGenerator);
        const Path file = dir / (std::string(version) + ".dat");
        ShellOutput(Format("/usr/bin/python3 %s %s %s", script, version, file));
        return file;
    }

    TempDir dir;
};

TEST_F(EngpartProfile, PartnerProfileWrittenByAnOutsideToolLoadsWhole) {
    Empfaenger em;
    ASSERT_TRUE(em.LoadFromFile(Generate("v3")));

    EXPECT_EQ(em.header.EngVersion, 3);
    EXPECT_EQ(em.Komm.ISDNPhoneNumOdette, "0221123");
    EXPECT_EQ(em.Komm.TCPIPPortOdette, 6619);
    EXPECT_EQ(em.header.Verfuegbar[6][0], 450);
    EXPECT_EQ(em.header.Verfuegbar[6][1], 1020);
    ASSERT_EQ(em.firmen.size(), 2u);
    ASSERT_EQ(em.firmen[0].werke.size(), 2u);
    ASSERT_EQ(em.firmen[1].werke.size(), 1u);
    const Anschrift3& a1 = em.firmen[0].werke[0];
    EXPECT_EQ(a1.Ort, ToAnsi("Köln"));
    EXPECT_EQ(a1.KompPartner.Keys[1], "k2");
    EXPECT_EQ(a1.KompPartner.numKeys, 2);
    EXPECT_EQ(a1.EngDatName, "ENG1");
    EXPECT_EQ(a1.CodeEngDatCodiert, 2);
    // A stored ENGDAT version that is no number other than 0 reads as "001"; others stay.
    EXPECT_EQ(a1.VerEngDat, "001");
    EXPECT_EQ(em.firmen[0].werke[1].VerEngDat, "2");
    EXPECT_EQ(em.firmen[1].werke[0].VerEngDat, "001");

    ASSERT_EQ(em.contacts.size(), 1u);
    EXPECT_EQ(em.contacts[0].Funkt[1], "EDI");
    EXPECT_EQ(em.contacts[0].refCount, 2);
    EXPECT_EQ(em.contacts[0].refWerk[1], 2);
    EXPECT_EQ(em.cadSystems.at(0).refFormat[0], 1);
    EXPECT_EQ(em.formats.at(0).Kompression, "ZIP");
    ASSERT_EQ(em.departments.size(), 1u);
    ASSERT_EQ(em.departments[0].names.size(), 2u);
    EXPECT_EQ(em.departments[0].names[1].EMail, "Moritz@example.com");
    EXPECT_EQ(em.departments[0].names[1].refFirma, 2);
    ASSERT_EQ(em.plants.size(), 2u);
    EXPECT_EQ(em.plants[0].locs.size(), 2u);
    EXPECT_EQ(em.plants[1].locs[0].partnerID, "OWN-B0");
    EXPECT_EQ(em.plants[1].locs[0].kompr.Keys[0], "x");

    // Saved and read by us again, the profile is the same and the file keeps its size.
    const Path saved = dir / "again" / "partner.dat";
    em.SaveToFile(saved);
    const std::string generated = Slurp(Generate("v3")), written = Slurp(saved);
    ASSERT_EQ(written.size(), generated.size());
    Empfaenger again;
    ASSERT_TRUE(again.LoadFromFile(saved));
    EXPECT_EQ(again.SaveToBytes(), written);
}

TEST_F(EngpartProfile, OldSingleLocationFileConvertsAndIsSavedAsTheCurrentVersion) {
    Empfaenger em;
    ASSERT_TRUE(em.LoadFromFile(Generate("v2")));

    ASSERT_EQ(em.firmen.size(), 1u);
    const Anschrift3& l = em.firmen[0].werke.at(0);
    EXPECT_EQ(em.firmen[0].Bez, "OLD");
    EXPECT_EQ(l.Forwarding, 3);
    EXPECT_EQ(l.KompPartner.Compression, "PARTNERZIP");
    EXPECT_EQ(l.EngDatName, "ENGXY");
    EXPECT_EQ(l.CodeEngDatCodiert, 1);
    // "EngPartOwn002" has no connection data: the defaults stand in.
    EXPECT_TRUE(em.Komm.VerfuegbarISDNDefined);
    EXPECT_EQ(em.Komm.TCPIPPortOdette, 3305);
    EXPECT_EQ(em.header.Verfuegbar[0][0], 480);
    EXPECT_EQ(em.header.EngVersion, 2);
    ASSERT_EQ(em.contacts.size(), 1u);
    EXPECT_EQ(em.contacts[0].EMail, "otto@example.com");
    EXPECT_EQ(em.contacts[0].refCount, 1);
    EXPECT_EQ(em.departments.at(0).names.at(0).EMail, "lena@example.com");
    ASSERT_EQ(em.plants.size(), 1u);
    EXPECT_EQ(em.plants[0].partnerID, "MYID");
    EXPECT_EQ(em.plants[0].locs.at(0).kompr.Compression, "OWNZIP");

    const Path saved = dir / "saved.dat";
    em.SaveToFile(saved);
    const std::string bytes = Slurp(saved);
    EXPECT_EQ(bytes.substr(0, 14), "\x0D"
                                   "EngPartOwn004");
    EXPECT_EQ(bytes[24], 2);
}

TEST_F(EngpartProfile, MissingFileKeepsTheDefaults) {
    Absender ab(AsAnsi("+49 221 1234567890123456"));
    EXPECT_FALSE(ab.LoadFromFile(dir / "none.dat"));
    ASSERT_EQ(ab.firmen.size(), 1u);
    EXPECT_EQ(ab.firmen[0].Bez, "Werk1");
    EXPECT_EQ(ab.firmen[0].werke.at(0).Bez, "Werk1");
    EXPECT_EQ(ab.Komm.ISDNPhoneNumOdette, "+49 221 123456789012");
    EXPECT_EQ(ab.Komm.TCPIPPortOdette, 3305);
    EXPECT_TRUE(ab.Komm.VerfuegbarISDNDefined && ab.Komm.VerfuegbarTCPIPDefined);
    for (const auto& day : ab.Komm.VerfuegbarTCPIP)
        EXPECT_EQ(day, (std::array<std::int32_t, 6>{0, 1440, 0, 0, 0, 0}));
    EXPECT_EQ(ab.header.Verfuegbar, ab.Komm.VerfuegbarTCPIP);
}

TEST_F(EngpartProfile, DamagedFileIsReportedAndChangesNothing) {
    const std::string good = Slurp(Generate("v3"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string longText = good, hugeCount = good, negative = good, keys = good;
    longText[216 + 23] = 30; // the IP address's length byte, in a field of 20
    hugeCount[28] = '\x7F';  // companies
    negative[32] = '\xFF';   // contacts: a negative count
    negative[35] = '\xFF';
    keys[432 + 92 + 600 + 84] = 27; // keys of the first location, in a field of 26
    const std::vector<Case> cases{
        {"cut inside the header", good.substr(0, 100)},
        {"cut inside a location", good.substr(0, 216 + 216 + 92 + 500)},
        {"cut before the own settings", good.substr(0, good.size() - 1180)},
        {"length byte past its field", longText},
        {"count past the file", hugeCount},
        {"negative count", negative},
        {"key count past its field", keys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path file = Spit(dir / "bad.dat", c.bytes);
        Empfaenger em;
        em.firmen[0].Bez = "Kept";
        EXPECT_THROW(em.LoadFromFile(file), EEngpartProfileError);
        ASSERT_EQ(em.firmen.size(), 1u);
        EXPECT_EQ(em.firmen[0].Bez, "Kept");
        EXPECT_EQ(em.plants.size(), 1u);
        EXPECT_EQ(Slurp(file), c.bytes);
    }
}

TEST_F(EngpartProfile, FileWithoutCompaniesKeepsOneCompanyWithOneLocation) {
    std::string bytes = Slurp(Generate("v3"));
    // A header without companies, and a company without locations.
    Absender ab;
    std::string none(216 + 216, '\0');
    none.replace(0, 14,
                 "\x0D"
                 "EngPartOwn004");
    ab.LoadFromBytes(none, "none.dat");
    ASSERT_EQ(ab.firmen.size(), 1u);
    EXPECT_EQ(ab.firmen[0].werke.size(), 1u);

    bytes[216 + 216 + 92 + 2 * 1772 + 80] = 0;
    bytes.erase(216 + 216 + 92 + 2 * 1772 + 92, 1772);
    Empfaenger em;
    em.LoadFromBytes(bytes, "partner.dat");
    ASSERT_EQ(em.firmen.size(), 2u);
    EXPECT_EQ(em.firmen[1].werke.size(), 1u);
}

TEST_F(EngpartProfile, LaterTagReadsAsCurrentVersion) {
    std::string bytes = Slurp(Generate("v3"));
    bytes[13] = '9'; // "EngPartOwn009"
    Empfaenger em;
    em.LoadFromBytes(bytes, "later.dat");
    EXPECT_EQ(em.firmen.size(), 2u);
}

TEST_F(EngpartProfile, SaveCreatesTheFolderAndReportsFailure) {
    Absender ab;
    const Path file = dir / "Engpart" / "Engpart_own.dat";
    ab.SaveToFile(file);
    Absender loaded;
    loaded.firmen.clear();
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.header.Version, "EngPartOwn004");
    EXPECT_EQ(loaded.firmen.size(), 1u);

    Spit(dir / "plain", "a file, not a folder");
    EXPECT_THROW(ab.SaveToFile(dir / "plain" / "x.dat"), Exception);
}

TEST_F(EngpartProfile, OwnSettingsFollowTheOwnCompaniesByPosition) {
    Absender own;
    own.firmen.resize(2);
    own.firmen[0].werke.resize(3);
    own.firmen[1].werke.resize(1);
    Empfaenger em;
    em.plants[0].locs[0].partnerID = "FIRST";
    em.MatchOwnSettings(own);
    ASSERT_EQ(em.plants.size(), 2u);
    EXPECT_EQ(em.plants[0].locs.size(), 3u);
    EXPECT_EQ(em.plants[1].locs.size(), 1u);
    EXPECT_EQ(em.plants[0].locs[0].partnerID, "FIRST");

    em.MatchOwnSettings(Absender{});
    ASSERT_EQ(em.plants.size(), 1u);
    EXPECT_EQ(em.plants[0].locs.size(), 1u);
    EXPECT_EQ(em.plants[0].locs[0].partnerID, "FIRST");
}

TEST_F(EngpartProfile, OptionsCarryTheirTag) {
    EXPECT_FALSE(LoadEngpartOptions(dir / "none.opt").Active);
    EngpartOptions options;
    options.Active = true;
    const Path file = dir / "Engpart" / "P1.opt";
    SaveEngpartOptions(options, file);
    const std::string bytes = Slurp(file);
    EXPECT_EQ(bytes, std::string("\x08"
                                 "ENGOPT01\0\0\0\0\x01",
                                 14));
    EXPECT_TRUE(LoadEngpartOptions(file).Active);
    EXPECT_EQ(LoadEngpartOptions(file).Version, "ENGOPT01");
}

} // namespace
} // namespace qx5::engpart
