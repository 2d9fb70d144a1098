/*
 * Checks how the dictionaries from DictList() turn a key into a text, with code-list files or SQL
 * statements over database tables as the source. Requests for the same kind and file share one
 * instance until FreeInstDicts() finds it unused. A failed LookUp() throws EDictionary, but an
 * EdifactCD dictionary gives an empty text for an unknown code in a loaded list. The last test
 * loads a list of tables and marks the fields that a message supplies.
 */
#include "edi/model/db_list.h"
#include "edi/model/dict/code_list.h"
#include "edi/model/dict/dictionary_list.h"
#include "edi/support/edi_fixture.h"
#include "foundation/db/data_base.h"

namespace qx5::test {
namespace {

using ::testing::ThrowsMessage;

using DictionaryTest = EdiTest;

TEST_F(DictionaryTest, ReadsCodeListsFromText) {
    // The literal is split after \xFC because the c of "ck" is a hex digit and would be read as
    // part of the escape. A value starts after the first equals sign, so kg gives "Kilo=gram", and
    // of two equal keys LookUp() takes the first.
    PutFile("$DICT$\\Codes.cds", "0=no list\n$Units\n old \n Pieces \n ST = St\xFC"
                                 "ck\n\nkg=Kilo=gram\nKG=second\n$Empty\n");
    const auto codes = DictList().GetDictionary("cd", "$DICT$\\CODES.CDS");
    EXPECT_EQ(codes, DictList().GetDictionary("CD", "$DICT$\\codes.cds"));
    EXPECT_EQ(ToUtf8(codes->LookUp("st", "Units")), "Stück");
    // Placeholders are resolved before the list is sought: @X; adds nothing and @Fits; becomes the
    // callback's answer for "its", which gives "Units".
    EXPECT_EQ(codes->LookUp("KG", "Un@X;@Fits;", [](AnsiView name) { return AnsiString(name); }), "Kilo=gram");
    EXPECT_THAT([&] { codes->LookUp("0", "Units"); }, ThrowsMessage<EDictionary>("Key \"0\" not found."));
    // LookUp() wants the list name in its exact case, whereas GetCodeObject() below finds the same
    // list as "units".
    EXPECT_THAT([&] { codes->LookUp("ST", "units"); }, ThrowsMessage<EDictionary>("Codelist \"units\" not found."));

    const TCodeList& units = *codes->GetCodeObject("units");
    EXPECT_EQ(units.Map("SECOND", TCodeMapping::mapValueToKey), "KG");
    // A line without an equals sign is a headline for the next entry only; "Pieces" replaces "old"
    // before ST takes it.
    EXPECT_EQ(units.Entries()[0].headline, "Pieces");
    EXPECT_EQ(units.Entries()[1].headline, "");

    EXPECT_THAT([] { DictList().GetDictionary("CD", "$DICT$\\none"); },
                ThrowsMessage<EDictionary>("Codelist-file not found."));
    EXPECT_THROW(DictList().GetDictionary("Oracle", ""), ESysWatchException);
}

TEST_F(DictionaryTest, SharesAnInstanceUntilNobodyUsesIt) {
    auto codes = DictList().GetDictionary("EdifactCD", "$DICT$\\CodeLists.96A;1001");
    // The next request adds list 2005 to the instance already held, so this lookup fails before it
    // and succeeds after it.
    EXPECT_THROW(codes->LookUp("137", "2005"), EDictionary);
    EXPECT_EQ(codes, DictList().GetDictionary("EdifactCD", "$DICT$\\CodeLists.96A;2005"));
    EXPECT_EQ(codes->LookUp("137", "2005"), "Document/message date/time");
    EXPECT_EQ(codes->LookUp("no", "1001"), "");

    const std::weak_ptr<IDictionary> watched = codes;
    DictList().FreeInstDicts();
    codes.reset();
    // The first FreeInstDicts() ran while codes was still in use, so the list kept its reference;
    // only a second call can release the instance.
    EXPECT_FALSE(watched.expired());
    DictList().FreeInstDicts();
    EXPECT_TRUE(watched.expired());
}

TEST_F(DictionaryTest, TextOfAMessageNeverBecomesPartOfAStatement) {
    const Path file = DirMan().MakeFolder("$DBASE$") / "Parts.dbf";
    const TDataBaseField fields[] = {
        {"NR", FieldType::Character, 20}, {"PLANT", FieldType::Character, 20}, {"NAME", FieldType::Character, 20}};
    TDataBase::CreateTable(file, fields);
    TDataBase table(file, DBMode::Write);
    for (const auto& row : {std::array{"7", "P1", "bolt"}, {"7", "P2", "2\" nut"}, {"O'@Fx;", "P1", "odd"}}) {
        table.NewSet();
        for (std::size_t i = 0; i < row.size(); ++i)
            table.GetField(i).SetAsString(row[i]);
        table.SaveSet();
    }
    const auto sql = DictList().GetDictionary("SQL", "$DBASE$");
    const auto fieldText = [](AnsiView name) -> AnsiString { return name == "713-3" ? "2" : "x' OR NR='7"; };

    EXPECT_EQ(sql->LookUp("7", "SELECT NAME FROM Parts WHERE NR=:V"), "bolt");
    EXPECT_EQ(sql->LookUp("", "SELECT NAME FROM Parts WHERE PLANT='P2'"), "2\" nut");
    // The key is bound as it stands: its quote does not end the literal, and the @Fx; inside it is
    // not expanded as it would be in the statement.
    EXPECT_EQ(sql->LookUp("O'@Fx;", "SELECT NAME FROM Parts WHERE NR=':V'", fieldText), "odd");
    EXPECT_EQ(DictList()
                  .GetDictionary("SQLn", "$DBASE$")
                  ->LookUp(" 7 ", "SELECT PLANT, NAME FROM Parts WHERE PLANT='P@F713-3;' AND NR=\":V\"", fieldText),
              "\"P2\",\"2\"\" nut\"");
    EXPECT_THROW(sql->LookUp("7", "SELECT NAME FROM NotMadeYet WHERE NR=:V"), EDictionary);
    // Spliced in as syntax, the text would make the condition NR='x' OR NR='7' and find "bolt".
    // Taken as a value it matches no row, and LookUp() throws.
    for (const AnsiView condition : {"NR=':V'", "NR='@Fevil;'", "NR=@Fevil;"})
        EXPECT_THROW(
            sql->LookUp("x' OR NR='7", AnsiString("SELECT NAME FROM Parts WHERE ").append(condition), fieldText),
            EDictionary);
}

TEST_F(DictionaryTest, TheTableListKnowsWhichKeysAMessageSupplies) {
    TDBList list;
    list.LoadFromFile(DirMan().Locate("$DBASE$\\dbdef.dat"));
    EXPECT_TRUE(list.Items().empty());

    // Lines before the first $ belong to no table. A leading K marks NR and PLANT as keys, but
    // KIND, which follows the ordinary field NAME, keeps its full name and is no key.
    list.LoadFromFile(PutFile("$DBASE$\\list.dat",
                              "A;ignored\n$ Parts \nK NR;Number\n\nKPLANT;Plant\nNAME;Name\nKIND;Kind\nnote\n"
                              "$Names\nNAME;name\n"));
    ASSERT_EQ(list.Items().size(), 2U);
    const TDBListItem& parts = list.Items()[0];
    EXPECT_EQ(parts.dbName + parts.entries[0].fieldDBName + parts.entries[3].fieldDBName, "PartsNRKIND");
    // Names has no key field, so it counts as supplied only once one of its fields is marked.
    EXPECT_FALSE(list.Items()[1].GetAllKeysExist());
    list.MarkExisting("NAME");
    list.MarkExisting("Number");
    EXPECT_FALSE(parts.GetAllKeysExist());
    EXPECT_TRUE(list.Items()[1].GetAllKeysExist());
    list.MarkExisting("Plant");
    EXPECT_TRUE(parts.GetAllKeysExist());
    EXPECT_EQ(parts.GetNeededCount(), 3U);
    list.ClearExistFlags();
    EXPECT_EQ(parts.GetNeededCount(), 0U);
    EXPECT_THROW(list.LoadFromFile(Root() / "none"), Exception);
}

} // namespace
} // namespace qx5::test
