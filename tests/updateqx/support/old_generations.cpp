/*
 * Writes miniature installation folders of three older program generations, as input for the
 * import tests, and reads tables back through a Python script. The folder builders share the
 * helpers for partner and message log tables and add small text files around them; the binary
 * option files are assembled byte by byte at fixed offsets. Dumping goes through dbfread rather
 * than the program's own table code, so a mistake made alike in writing and reading does not go
 * unnoticed.
 */
#include "updateqx/support/old_generations.h"

#include "common/registry.h"
#include "foundation/db/data_base.h"
#include "foundation/little_endian.h"
#include "platform/date_time.h"
#include "support/files.h"
#include "support/shell.h"

#include <bit>
#include <filesystem>

namespace qx5::test {
namespace {

constexpr FieldType C = FieldType::Character, N = FieldType::Numeric;

/// The columns of a partner table by position; the oldest generation had its tokens where groups are now.
std::vector<TDataBaseField> PartnerColumns(std::string_view column14, bool withMemo) {
    // WritePartners() fills these columns by index, so their order is part of the contract: 0 is
    // the name, 2 the flags, 13 the column that differs by generation, 17 the key code.
    std::vector<TDataBaseField> fields{{"BESCHREIB", C, 70}, {"NUMMER", C, 40},
                                       {"FLAGS", C, 40},     {"ICD", C, 4},
                                       {"ORGANISAT", C, 14}, {"CSA", C, 6},
                                       {"PASSWORD1", C, 8},  {"PASSWORD2", C, 8},
                                       {"INDIR", C, 80},     {"OUTDIR", C, 80},
                                       {"MEMO1", C, 80},     {"MEMO2", C, 80},
                                       {"MEMO3", C, 80},     {std::string(column14), C, 80},
                                       {"FICD", C, 8},       {"FCODE", C, 14},
                                       {"FCSA", C, 6},       {"KEYCODE", C, 8}};
    // The memo column goes last so that the indexes before it stay the same with and without it.
    if (withMemo)
        fields.push_back({"SPECIAL", FieldType::Memo});
    return fields;
}

// `column14` holds special function tokens or a group name, depending on the column name passed
// along with the partners.
struct OldPartner {
    const char* name;
    const char* number;
    const char* column14;
    std::string_view keyCode;
};

void WritePartners(const Path& file, std::string_view column14, bool withMemo,
                   std::initializer_list<OldPartner> partners) {
    TDataBase::CreateTable(file, PartnerColumns(column14, withMemo));
    TDataBase table(file, DBMode::Write);
    for (const OldPartner& partner : partners) {
        table.NewSet();
        table.SetStrField(0, ToAnsi(partner.name));
        table.SetStrField(1, ToAnsi(partner.number));
        // Position 6 is the transport: 1 for TCP/IP.
        table.SetStrField(2, std::string_view(partner.number).find('.') == std::string_view::npos ? "B001Y00000000010"
                                                                                                  : "B001Y10000000010");
        table.SetStrField(3, "0177");
        table.SetStrField(4, ToAnsi(std::string("O0013") + partner.name));
        table.SetStrField(6, "OWNPW");
        table.SetStrField(7, "PARTPW");
        table.SetStrField(8, ToAnsi(std::string("C:\\Odette\\In\\") + partner.name));
        table.SetStrField(9, ToAnsi(std::string("C:\\Odette\\Out\\") + partner.name));
        table.SetStrField(13, ToAnsi(partner.column14));
        table.SetStrField(17, ToAnsi(partner.keyCode));
        table.SaveSet();
    }
}

const TDataBaseField kOldMessageLog[] = {{"TDATE", C, 6},     {"SENDER", C, 80},   {"TYP", C, 20},
                                         {"STARTIDX", N, 10}, {"ENDIDX", N, 10},   {"ID1", C, 14},
                                         {"CUSTNO", C, 35},   {"RECEIVER", C, 80}, {"ID2", C, 14}};

// Writes one record per date, given as YYMMDD. An empty list leaves a table with columns but no
// records.
void WriteMessageLog(const Path& file, bool withV4Fields, std::initializer_list<const char*> dates) {
    std::vector<TDataBaseField> fields(std::begin(kOldMessageLog), std::end(kOldMessageLog));
    if (withV4Fields)
        fields.insert(fields.end(), {{"MSGCOUNT", N, 5}, {"GPID", C, 20}});
    TDataBase::CreateTable(file, fields);
    TDataBase table(file, DBMode::Write);
    int index = 0;
    for (const char* date : dates) {
        table.NewSet();
        table.SetStrField(0, ToAnsi(date));
        table.SetStrField(1, "Acme");
        table.SetStrField(2, "DELFOR");
        // Gives each record its own block of a hundred: 0 to 99 for the first, 100 to 199 for the
        // second. The update tests look for these numbers in the dump.
        table.SetIntField(3, index * 100);
        table.SetIntField(4, index * 100 + 99);
        table.SaveSet();
        ++index;
    }
}

// Creates only the backup's folder; the live table's folder has to be there before the call.
void WriteMessageLogs(const Path& live, const Path& backup, bool withV4Fields) {
    WriteMessageLog(live, withV4Fields, {"990131", "000229"});
    std::filesystem::create_directories(backup.parent_path());
    WriteMessageLog(backup, withV4Fields, {"981224"});
}

// Overwrites in place and keeps the length, provided the bytes fit. Past the end, replace() would
// lengthen the string, and a start beyond the end throws.
void PutBytes(std::string& data, std::size_t at, std::string_view bytes) {
    data.replace(at, bytes.size(), bytes);
}

// One length byte, then the text without a terminator: "post.sh" becomes a 7 and seven letters.
// The length has to fit into a single byte, so 255 characters are the limit.
std::string ShortString(std::string_view text) {
    return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

// The eight bytes of the double, lowest byte first.
std::string Real(double value) {
    std::string bytes(8, '\0');
    PutLittleEndian(bytes, 0, std::bit_cast<std::uint64_t>(value));
    return bytes;
}

} // namespace

std::string HaldenOptions() {
    // Starts from zeros, so fields that are not set below read as off, 0 or an empty string. The
    // tests cut and patch this data at fixed offsets; moving a field here means changing them too.
    std::string data(1072, '\0');
    data[0] = 1;
    PutBytes(data, 3, ShortString("A"));
    // An item takes 41 bytes, a length byte and up to 40 characters, so the second one starts at
    // 44.
    PutBytes(data, 3 + 41, ShortString("B"));
    std::string timeout(4, '\0');
    PutLittleEndian(timeout, 0, std::uint32_t{45});
    PutBytes(data, 263, timeout);
    // The test that cuts the data to 271 bytes relies on this flag being the first byte lost.
    data[271] = 1;
    // 1899-12-30 is day zero of the usual serial date, which leaves just the time of day as a
    // fraction: 3723 of 86400 seconds, about 0.043.
    PutBytes(
        data, 272,
        Real(DateTime::From({.year = 1899, .month = 12, .day = 30, .hour = 1, .minute = 2, .second = 3}).ToSerial()));
    data[282] = 1;
    PutBytes(data, 291, ShortString("post.sh"));
    return data;
}

std::string HaldenSounds() {
    std::string data(1537, '\0');
    data[0] = 1;
    PutBytes(data, 1025, ShortString("succ.wav"));
    return data;
}

void MakeHaldenFolder(const Path& folder) {
    std::filesystem::create_directories(folder);
    WritePartners(
        folder / "ADR_WIN.DBF", "SPECIAL", false,
        {{"Acme", "10.0.0.5", "~R1X;~R3;~E1;~VE,*.vda,INVOIC;", kAcmeKey}, {"Bolt", "0711123456", "", kBoltKey}});
    WriteMessageLog(folder / "MessageLog.DBF", false, {"990131", "000229"});
    WriteMessageLog(folder / "emptyml.dbf", false, {});
    Spit(folder / "ODETTE.OPT", HaldenOptions());
    Spit(folder / "Sound.CFG", HaldenSounds());
    Spit(folder / "Odette.NUM", "4711\r\n");
    Spit(folder / "Messages.dat", "archived messages");
    // The list writes the table as "Lagerort.dbf" while the file on disk is "LAGERORT.DBF", so the
    // import has to find it regardless of case.
    Spit(folder / "DBDEF.DAT", "$Lagerort.dbf\r\nKKDNR;KUNDE\r\nLOKURZ;ORT\r\n");
    TDataBase::CreateTable(folder / "LAGERORT.DBF", std::vector<TDataBaseField>{{"KDNR", C, 9}, {"LOKURZ", C, 7}});
    // Nothing here creates ENGPART or Filter; the helper is relied on to make missing folders.
    Spit(folder / "ENGPART" / "EngForw.prf", "[Forward]\r\n");
    Spit(folder / "DELFOR.MSG", "message definition");
    Spit(folder / "Filter" / "Odette.flt", "filter");
    Spit(folder / "CodeLists.001", "code list");
}

void MakeHaldenQXFolder(const Path& folder) {
    std::filesystem::create_directories(folder);
    WritePartners(folder / "PARTNER.DBF", "GROUP", true,
                  {{"Acme", "10.0.0.5", "Suppliers", kAcmeKey}, {"Bolt", "0711123456", "", kBoltKey}});
    // Still without the MSGCOUNT and GPID columns, which only the next generation's logs have.
    WriteMessageLogs(folder / "MessageLog.dbf", folder / "BACKUP" / "MessageLog_1998.DBF", false);
    // Groups are known by name alone, one per line. No partner belongs to "Carriers".
    Spit(folder / "groups.TXT", "Suppliers\r\nCarriers\r\n");
    Spit(folder / "odette.ini", "[General]\r\nTimeOut=45\r\n");
    Spit(folder / "Codelists.001", "code list");
    Spit(folder / "DELFOR.msg", "message definition");
    Spit(folder / "Engdat" / "Old" / "job.xml", "<job/>");
}

void MakeRaduduFolder(const Path& folder) {
    // The comma expression creates DB before the table is written into it. The message log below
    // needs that folder as well, so this call has to stay first.
    WritePartners((std::filesystem::create_directories(folder / "DB"), folder / "DB" / "Partner.DBF"), "GROUP", true,
                  {{"Acme", "10.0.0.5", "Suppliers", kAcmeKey}, {"Bolt", "0711123456", "", kBoltKey}});
    WriteMessageLogs(folder / "DB" / "MESSAGELOG.dbf", folder / "DB" / "Backup" / "MessageLog_1998.dbf", true);
    Spit(folder / "Config" / "Groups.txt", "Suppliers\r\n");
    Spit(folder / "Config" / "Odette.INI", "[General]\r\nTimeOut=45\r\n");
    Spit(folder / "EDI" / "Increments.dat",
         "<?xml version=\"1.0\"?>\n<Increments><Acme><receive>7</receive></Acme></Increments>\n");
    Spit(folder / "EDI" / "Msgs" / "DELFOR.MSG", "message definition");
    Spit(folder / "EDI" / "CodeLists.001", "code list");
    // Only subfolders at the top: still copied.
    Spit(folder / "Backup" / "2024" / "backup.zip", "zip");
}

void PutOldRegistryValues() {
    // The explicit types choose how a value is stored. Integers, a floating-point number and
    // strings are all present, so the import meets each kind.
    Registry().Write("Software\\Velmora Software\\System", "LastGPID", std::int64_t{815});
    Registry().Write("Software\\Velmora Software\\Korvane\\Timestamps", "LastPoll", 45000.5);
    Registry().Write("Software\\Velmora Software\\GlobalVars", "Counter", std::int64_t{3});
    Registry().Write("Software\\Velmora Software\\GlobalVars", "Prefix", std::string("INV"));
    Registry().Write("Software\\Velmora Software\\Korvane", "ISDN1Number", std::string("0711"));
    Registry().Write("Software\\Velmora Software\\Korvane", "ISDN1Active", std::int64_t{1});
    Registry().Write("Software\\Velmora Software\\Korvane", "ISDN2Number", std::string("0712"));
    Registry().Write("Software\\Velmora Software\\Increments\\0000A0A1", "receive", std::int64_t{12});
    Registry().Write("Software\\Velmora Software\\Increments\\0000A0A1\\VDA4905", "send", std::int64_t{3});
}

namespace {

// Takes the table and a mode: "fields" prints the column names on one line, any other mode prints
// the records. Values are stripped of padding, so an empty field shows up as two adjacent bars,
// which the expected strings in the tests count on. A missing memo file is tolerated.
const char* const kDumpScript = R"(
import sys, dbfread
# Raw values: the time stamps of these tables are text ("YYYYMMDDhhmmss"), which dbfread would take for binary.
table = dbfread.DBF(sys.argv[1], raw=True, ignore_missing_memofile=True)
if sys.argv[2] == 'fields':
    print(','.join(table.field_names))
else:
    for record in table:
        print('|'.join(value.decode('cp1252').strip() for value in record.values()))
)";

// Writes the script into a temporary folder that has to outlive the call, hence the local
// variable. UTF-8 mode makes the output independent of the machine's locale. Both paths are quoted
// for the shell; `mode` is not, as the two callers pass plain words.
std::string RunDump(const Path& table, std::string_view mode) {
    const TempDir dir;
    const Path script = Spit(dir.Get() / "dump.py", kDumpScript);
    return ShellOutput(
        Format("/usr/bin/python3 -X utf8 %s %s %s", ShellQuote(script.native()), ShellQuote(table.native()), mode));
}

} // namespace

std::string DumpTable(const Path& table) {
    return RunDump(table, "records");
}

std::string FieldNames(const Path& table) {
    // print() ends the line with a newline; it is dropped so that the result ends with the last
    // column's name.
    std::string names = RunDump(table, "fields");
    if (!names.empty() && names.back() == '\n')
        names.pop_back();
    return names;
}

} // namespace qx5::test
