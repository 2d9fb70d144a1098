/*
 * Calls the functions that scripts can use, for fields, dates, lookup lists and master data, and
 * parses the variable declarations of older converters. `Evaluate` puts an expression into a small
 * converter, runs it and takes the result from the status messages in the log. Warnings and errors
 * of that run stay in the log until the next `Evaluate`, so a test must check them before then.
 */
#include "edi/convert/global_vars.h"
#include "edi/convert/user_lookup_lists.h"
#include "edi/support/convert_fixture.h"
#include "foundation/db/data_base.h"
#include "platform/files.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using testing::ElementsAre;

class ScriptFunctions : public ConvertTest {
protected:
    /// The text of a string expression, computed after `statements` in a conversion. Only its messages stay logged.
    std::string Evaluate(const std::string& expression, const std::string& statements = {}) {
        // The message "start" comes first and the expression's text second, at index 1.
        // `statements` must therefore log no status message of their own. If the script fails
        // before the second message, `at` throws.
        DefineConverter(
            "@BGM|1004 nsFillFree Run \"\"",
            "var W, Y: Integer; Bad: Boolean; function Run(D: String): Variant; begin ProtocolStatus('start');" +
                statements + ";ProtocolStatus(" + expression + "); Result := 1 end; begin end.");
        Log().Clear();
        Convert("LIN+7'QTY+1:2.5'");
        return Log().Texts({TSWMessageType::smtStatus}).at(1);
    }
};

TEST_F(ScriptFunctions, ReadAndWriteFields) {
    // The source has line number 7 and quantity 2.5, joined to "72.5".
    EXPECT_EQ(
        Evaluate("IntToStr(FieldAsInt(Source, '@GLIN|1082')) + FloatToStr(FieldAsFloat(Source, '@GQTY|C186|6060'))"),
        "72.5");
    EXPECT_EQ(Evaluate("DateTimeToStrFmt('DD.MM.YYYY', FieldAsDateTime(Dest, 'UNB|S004|0017'))",
                       "UpdateField(Dest, 'UNB|S004|0017', EncodeDate(2024, 3, 15))"),
              "15.03.2024");
    EXPECT_EQ(Evaluate("FieldAsRawString(Dest, '@BGM|1225')", "UpdateField(Dest, '@BGM|1225', 9)"), "9");
    // A number that is no message, a segment instead of a field and an unknown name each give an
    // empty text, not an error.
    EXPECT_EQ(
        Evaluate(
            "'-' + FieldAsString(12345, '@BGM|1004') + FieldAsString(Source, '@BGM') + FieldAsString(Source, 'X')"),
        "-");
    EXPECT_THAT(Log().Warnings(), testing::Contains("FieldAsString: Field \"X\" not found!"));
    // 3 January 2021 is a Sunday and belongs to week 53 of 2020, hence "053" and "2020".
    EXPECT_EQ(Evaluate("PadLeft(IntToStr(W), 3, '0') + PadRight(IntToStr(Y), 2, '0')",
                       "DebugMsg('unseen'); DateToWeekYear(StrToDateTimeFmt('YYMMDD', '210103', Bad), W, Y)"),
              "0532020");
}

TEST_F(ScriptFunctions, LookUpTheListsThatTheOperatorEdits) {
    EXPECT_EQ(Evaluate("UserLookupDef('Plants', '1', True, 'no file')"), "no file");
    // Lines before the first heading and those under a heading without a name are lost when the
    // lists are saved. Blanks around names, keys and values are trimmed, and a line without "=" is
    // kept.
    PutFile("$EDI$\\User.cds", "lost\r\n$Plants  \r\nheadline\r\n 1=Ulm \r\n2=Bonn\r\n$ \r\nx=dropped\r\n$Empty\r\n");
    UserLookupLists lists;
    EXPECT_THAT(lists.Names(), ElementsAre("Plants", "Empty"));
    // Names differ only in case, so the list exists already. A key that begins with `$` is refused
    // as well, as it would read as a heading. Neither attempt marks the lists as modified.
    EXPECT_THROW(lists.AddList("PLANTS"), Exception);
    EXPECT_THROW(lists.ReplaceEntry("Plants", "1", {"$1", "Ulm"}), Exception);
    EXPECT_FALSE(lists.Modified());
    lists.DeleteEntry("Plants", "2");
    EXPECT_TRUE(lists.Modified());
    lists.SetValue("plants", {" k ", "Kiel"});
    lists.Save();
    EXPECT_EQ(Slurp(DirMan().Decode(kUserLookupFile)), "$Plants\r\nheadline\r\n1=Ulm\r\nk=Kiel\r\n$Empty\r\n");

    // True searches by key and False by value, so "ULM" gives its key 1; case does not matter. The
    // deleted key 2 gives an empty text from `UserLookup` and the default from `UserLookupDef`.
    EXPECT_EQ(
        Evaluate(
            "UserLookup('plants', 'K', True) + UserLookup('Plants', 'ULM', False) + UserLookup('Plants', '2', True) + "
            "UserLookupDef('Plants', '2', True, '?') + UserLookupDef('None', '2', True, '!')"),
        "Kiel1?!");
    EXPECT_TRUE(Log().Contains("UserLookup: Key \"2\" not found in UserLookup table \"Plants\"."));
    EXPECT_TRUE(Log().Contains("UserLookupDef: A UserLookup table named \"None\" does not exist."));
}

TEST_F(ScriptFunctions, UpdateOrAddMasterData) {
    const Path table = DirMan().MakeFolder("$DBASE$") / "SachnrKunde.dbf";
    const TDataBaseField fields[] = {{"KDNR", FieldType::Character, 9},
                                     {"SACHNR", FieldType::Character, 9},
                                     {"SACHBEZ", FieldType::Character, 20},
                                     {"KGJEME", FieldType::Character, 9}};
    TDataBase::CreateTable(table, fields);
    Evaluate("'done'", "DB_UpdateDescription('K1', 'A', 'old'); DB_UpdateArticleWeight('K1', 'B', '2');"
                       "DB_UpdateDescription('K1', 'A', 'it''s new')");
    // A separate DBF reader prints the rows. The second description for A replaced the first
    // instead of adding a row, and B was added with nothing but its weight.
    EXPECT_EQ(ShellOutput(
                  "/usr/bin/python3 -c 'import sys, dbfread; [print(*r.values()) for r in dbfread.DBF(sys.argv[1])]' " +
                  ShellQuote(table.native())),
              "K1 A it's new \nK1 B  2\n");
}

TEST_F(ScriptFunctions, DeclarationsOfOlderConvertersStopAtTheFirstError) {
    using enum GlobalVarError;
    // Positions count from 1 and lie directly behind the last separator, blanks included: in `A:
    // String = x;` the error is at 12, the blank after the equals sign. 0 means no error.
    const std::tuple<const char*, std::size_t, GlobalVarError, std::size_t> cases[] = {
        {"a: float = 1.5; b: Boolean = true; c: string", 3, noError, 0},
        {"A: Integer;a: Integer;", 1, redeclaration, 12},
        {"1x: Integer;", 0, syntaxError, 1},
        {"Dest: Integer;", 0, reservedIdentifier, 1},
        {"A: Byte;", 0, typenameExpected, 3},
        {"A: String = x;", 0, typeMismatch, 12},
        {"A: Integer = ;", 0, missingInitValue, 13},
        {"A: Integer; other; B: Integer;", 2, unknownDirective, 12},
    };
    for (const auto& [text, count, error, position] : cases) {
        const ParsedGlobalVars parsed = ParseGlobalVars(text);
        EXPECT_EQ(std::tuple(parsed.variables.size(), parsed.errorCode, parsed.errorPos),
                  std::tuple(count, error, position))
            << text;
    }
}

} // namespace
} // namespace qx5::test
