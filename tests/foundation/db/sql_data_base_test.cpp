/*
 * Runs SQL statements against dBase tables in a temporary folder and compares the record numbers
 * they select. The fixture's Run takes a statement through its whole course: close, set the text,
 * set the parameters, open, walk. It leaves the query open, so a test can go on to look at the
 * fields of the result. The three rows inserted at the start are what the expected numbers refer
 * to, and the inserts are themselves a test of the syntax accepted.
 */
#include "foundation/db/sql_data_base.h"

#include "foundation/db/db_manager.h"
#include "foundation/db/dbase_cached_query.h"
#include "platform/services.h"
#include "support/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qx5 {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Row 1 is ('1', "it's", 2.5), row 2 is ('2', empty, 10) and row 3 is ('1', "bolt", no weight).
class SQL : public testing::Test {
protected:
    SQL() {
        services.Add<TDBManager>();
        const TDataBaseField fields[] = {
            {"KDNR", FieldType::Character, 9}, {"TEXT", FieldType::Character, 32}, {"KG", FieldType::Numeric, 14, 3}};
        std::filesystem::create_directory(dir / "Backup");
        // This second Articles table stays empty, so a statement that reached the wrong folder
        // would show by its rows.
        TDataBase::CreateTable(dir / "Backup/Articles.dbf", fields);
        TDataBase::CreateTable(dir / "Articles.dbf", fields);
        Run("INSERT INTO Articles VALUES ('1', 'it''s', 2.5)");
        // Parameters are taken in the order they appear, whatever number their name contains:
        // :val2 is the second one and gets 10.0. The gap between the commas leaves TEXT empty.
        Run("INSERT INTO Articles (KDNR,TEXT,KG) VALUES (:val0,,:val2)", {AnsiString("2"), 10.0});
        Run("insert into articles.DBF (text, kdnr) values (\"bolt\", 1);");
    }

    /// Gives the record numbers of the result.
    std::vector<RecNo> Run(AnsiView statement, const std::vector<SQLValue>& parameters = {}) {
        // A new statement needs the earlier result closed, and the values can be set only once the
        // text is there.
        query.Close();
        query.SetSQL(statement);
        for (std::size_t i = 0; i < parameters.size(); ++i)
            query.SetParam(i, parameters[i]);
        query.Open();
        std::vector<RecNo> rows;
        for (bool more = query.GetFirst(); more; more = query.GetNext())
            rows.push_back(query.GetCurrentDataset());
        return rows;
    }

    test::TempDir dir;
    Services services;
    // Built before the constructor's body adds the manager, so it may not need it until a
    // statement runs; destroyed before services and dir.
    TSQLDataBase query{dir.Get()};
};

TEST_F(SQL, ConditionsSelectTheSameWithAndWithoutAnIndex) {
    // The name :val0 used twice takes two values, trailing blanks do not count, and a quote inside
    // a value stays text. An empty KG is below any positive limit, so row 3 passes KG<=2,5 but not
    // KG >= 1. In the last case the parentheses matter: without them row 2 would be selected as
    // well.
    const struct {
        const char* where;
        std::vector<SQLValue> parameters;
        std::vector<RecNo> rows;
    } cases[] = {
        {"", {}, {1, 2, 3}},
        {"WHERE KDNR=:val0 AND TEXT=:val0", {AnsiString("1  "), AnsiString("bolt")}, {3}},
        {"WHERE TEXT = ':V'", {AnsiString("it's"), AnsiString("surplus")}, {1}},
        {"WHERE TEXT = :V", {AnsiString("x' OR KDNR <> 'x")}, {}},
        {"WHERE TEXT = ''", {}, {2}},
        {"WHERE KDNR = :n", {std::int64_t{2}}, {2}},
        {"WHERE KG > 3", {}, {2}},
        {"WHERE KG<=:kg", {AnsiString("2,5")}, {1, 3}},
        {"WHERE KDNR = 2 OR KDNR = 1 AND KG >= 1", {}, {1, 2}},
        {"WHERE (KDNR = 2 OR KDNR = 1) AND KG < 10 AND TEXT <> 'bolt'", {}, {1}},
    };
    for (const bool indexed : {false, true}) {
        // The index covers the full width of KDNR. The second round must give the same rows, so an
        // index may change how they are found but not which.
        if (indexed)
            TDBaseCachedQuery(dir / "Articles.dbf", DBMode::Read).NeedsQuery("KDNR", 9);
        for (const auto& c : cases)
            EXPECT_EQ(Run(AnsiString("SELECT * FROM Articles ") + c.where, c.parameters), c.rows) << c.where;
    }
    EXPECT_THAT(Run("SELECT * FROM Backup\\Articles"), ElementsAre());
}

TEST_F(SQL, UpdateWritesEveryMatchAndSelectGivesTheNamedColumns) {
    // By order of appearance "7" goes to KDNR, 0.125 to KG and "1" to the condition. The update
    // changes the very field it selects by, and must still reach both rows 1 and 3.
    Run("UPDATE Articles SET KDNR=:val1, KG=:val2 WHERE KDNR=:val0", {AnsiString("7"), 0.125, AnsiString("1")});
    // An empty SET list is accepted and changes nothing.
    Run("UPDATE Articles SET WHERE KDNR='7'");

    EXPECT_THAT(Run("SELECT KG, text FROM Articles WHERE KDNR = '7'"), ElementsAre(1, 3));
    // Run has walked past the last row, so the query must go back before its fields are read.
    ASSERT_TRUE(query.GetFirst());
    EXPECT_EQ(query.GetFieldCount(), 2u);
    // The fields follow the order of the SELECT list, so KG is 0 here although it is last in the
    // table.
    EXPECT_EQ(query.GetFields(0).GetAsFloat(), 0.125);
    EXPECT_EQ(query.FieldByName("Text")->GetAsString(), "it's");
    // A column used in the condition but not selected is not part of the result.
    EXPECT_EQ(query.FieldByName("KDNR"), nullptr);
    query.Close();
    EXPECT_EQ(query.FieldByName("TEXT"), nullptr);
}

TEST_F(SQL, FaultyStatementsAreRefusedAndChangeNothing) {
    // The 100000 parentheses must meet a depth limit, not exhaust the stack. The missing parameter
    // also shows that values from the fixture's earlier statements do not carry over. In the last
    // case the first assignment is valid, so nothing may be stored before all values have been
    // converted.
    const std::pair<AnsiString, const char*> cases[] = {
        {"DELETE FROM Articles", "found \"DELETE\""},
        {"SELECT * FROM Articles WHERE KDNR = 1 KG", "expected the end"},
        {"SELECT * FROM Articles WHERE TEXT = 'open", "closing quote"},
        {"SELECT * FROM Articles WHERE " + AnsiString(100000, '('), "too deeply"},
        {"SELECT * FROM Articles WHERE KDNR = :V", "parameter 0 has no value"},
        {"SELECT NONE FROM Articles", "Field \"NONE\" not found"},
        {"SELECT * FROM Missing", "Missing.dbf"},
        {"SELECT * FROM Backup\\..\\..\\Articles", "outside the database folder"},
        {"INSERT INTO Articles (KDNR) VALUES (1, 2)", "2 values for 1 columns"},
        {"UPDATE Articles SET TEXT = 'x', KG = 'heavy'", "heavy"},
    };
    const std::string before = test::Slurp(dir / "Articles.dbf");
    for (const auto& c : cases)
        EXPECT_THAT([&] { Run(c.first); }, ThrowsMessage<Exception>(HasSubstr(c.second)));
    EXPECT_EQ(test::Slurp(dir / "Articles.dbf"), before);
}

} // namespace
} // namespace qx5
