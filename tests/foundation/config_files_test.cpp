/*
 * Checks the INI and XML helpers down to the exact bytes they write. The tests put files into a
 * temporary folder, change them through the helpers and compare the result with literal text. A
 * FileSizeLimit makes writes fail for as long as it is in scope, so its place in a test decides
 * which saves are affected.
 */
#include "foundation/ini_file.h"
#include "foundation/xml_helpers.h"
#include "support/files.h"
#include "support/full_disk.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(IniFile, ReadsLooselyAndWritesPlainly) {
    const TempDir dir;
    // Reading is lenient: the line before the first section and the note are dropped, blanks are
    // trimmed, a key ends at the first "=", and the second "[main]" is merged into "Main".
    const Path file =
        Spit(dir / "A.INI", "lost=1\n; note\n [Main] \n Key = a=\xE4 \nbare\nN=$10\n[Old]\n[main]\nBad=x");
    auto ini = TMyMemIniFile::Load(dir / "a.ini");
    EXPECT_EQ(ini.ReadString("MAIN", "key"), ToAnsi("a=ä"));
    // "$10" is hexadecimal and gives 16; "x" is no number, so the default 1 is used, which makes
    // 17. ReadInt64() throws for the same text.
    EXPECT_EQ(ini.ReadInteger("Main", "N", 0) + ini.ReadInteger("Main", "Bad", 1), 17);
    EXPECT_THROW(ini.ReadInt64("Main", "Bad", 0), EConvertError);
    // Writing the value that is already there leaves the file unmodified.
    ini.WriteString("Main", "n", "$10");
    EXPECT_FALSE(ini.Modified());

    ini.EraseSection("old");
    ini.DeleteKey("Main", "Bad");
    ini.WriteInt64("New", "Big", -2);
    ini.WriteBool("Main", "On", true);
    // A line break in a value becomes a blank, so the text cannot open a section of its own. In a
    // section name it is an error.
    ini.WriteString("New", "Text", "x\n[Injected]");
    EXPECT_THROW(ini.WriteString("a]\n[b", "k", ""), EIniFileError);
    ini.UpdateFile();
    EXPECT_EQ(Slurp(file), "[Main]\r\nKey=a=\xE4\r\nbare\r\nN=$10\r\nOn=1\r\n"
                           "[New]\r\nBig=$FFFFFFFFFFFFFFFE\r\nText=x [Injected]\r\n");
    EXPECT_EQ(TMyMemIniFile::Load(file).ReadInt64("New", "Big", 0), -2);
}

TEST(IniFile, DamageIsReportedAndAFullDiskHarmsNothing) {
    const TempDir dir;
    const Path file = dir / "a.ini";
    // The explicit length keeps the two zero bytes, at which a plain literal would end.
    for (const std::string& text : {std::string("[A]\r\nk=1\r\n[Cu"), std::string("[A]\0\0", 5), Noise(5000)})
        EXPECT_THAT([&] { TMyMemIniFile::Load(Spit(file, text)); }, ThrowsMessage<EIniFileError>(HasSubstr("a.ini")));

    auto ini = TMyMemIniFile::Load(Spit(file, "[A]\r\n"));
    ini.WriteString("A", "key", "a long value");
    {
        // The new content needs 23 bytes, so the write fails at 8. The old file must survive, and
        // the change must stay pending so that the second UpdateFile() saves it.
        const FileSizeLimit fullDisk(8);
        EXPECT_THROW(ini.UpdateFile(), EOSError);
    }
    EXPECT_EQ(Slurp(file), "[A]\r\n");
    ini.UpdateFile();
    EXPECT_TRUE(TMyMemIniFile::Load(file).ValueExists("A", "key"));
}

TEST(XmlHelpers, ForceXPathFindsOrCreates) {
    XmlDocument doc;
    // Contains both kinds of quotes, which no single XPath 1.0 string literal can hold, so
    // XPathLiteral() has to compose the value.
    const std::string awkward = "a/b]='\"";
    const std::string path = "/r/p[@id=" + XPathLiteral(awkward) + "][./n = \"1\"]/v";
    const XmlNode value = ForceXPath(path, doc);
    EXPECT_EQ(ForceXPath(path, doc), value);
    EXPECT_EQ(doc.SelectNode(path), value);
    EXPECT_EQ(GetAttribute("id", value.Parent()), awkward);
    // The first "p" has 1 in its "n", so the condition fails there and a second "p" is created,
    // which "p[2]" then finds.
    ForceXPathAndSetValue("./p[./n='2']/v", doc.Root(), 7);
    EXPECT_EQ(GetIntValue("p[2]/v", doc.Root()), 7);
    EXPECT_EQ(GetChildValue("/p/n", doc.Root()), "1");
    EXPECT_THAT([&] { ForceXPath("other", doc); },
                ThrowsMessage<EXmlError>(HasSubstr("documentElement already exists")));
}

TEST(XmlHelpers, DefaultsAndEmptyElementsAreLeftOut) {
    XmlDocument doc = XmlDocument::Parse("<r a='1' b='2'><old>x</old><e k=' '><f> </f></e><g k='v'/></r>");
    const XmlNode root = doc.Root();
    // An empty value, or one equal to the given default, removes what was there: "a", "b" and
    // "old" are gone from the saved text, while "c" differs from its default and stays.
    SetAttribute(root, "a", "");
    SetAttributeInteger(root, "b", 5, 5);
    SetAttribute(root, "c", "ä", "other");
    SetChildValueDef(root, "old", 3, 3);
    SetChildValue(root, "flag", true);
    EXPECT_TRUE(GetChildValueAsBool("flag", root));
    EXPECT_EQ(GetChildValueAsInt("flag", root, 4), 4);
    // The result is about the root, which still has content. Below it, "e" disappears because its
    // attribute and its child hold nothing but blanks, whereas "g" is kept for its attribute.
    EXPECT_FALSE(DelEmptyNodes(root));

    const TempDir dir;
    SaveXMLFormatted(doc, dir / "a.xml", true);
    EXPECT_EQ(Slurp(dir / "a.xml"), "\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                    "<r c=\"ä\">\r\n\t<g k=\"v\"/>\r\n\t<flag>true</flag>\r\n</r>\r\n");
    // 70 bytes have room for the declaration but not for the whole document, so the error comes up
    // in the middle of the save.
    const FileSizeLimit fullDisk(70);
    EXPECT_THROW(SaveXMLFormatted(doc, dir / "a.xml"), EOSError);
}

TEST(XmlHelpers, RecognisesXmlInAStream) {
    for (const auto& [text, isXml] :
         {std::pair{"..\uFEFF\r\n<a/>", true}, {"..UNB+<a/>", false}, {"..<a>", false}, {"..", false}}) {
        MemoryStream stream(text);
        // The test starts behind the two dots to show that recognition begins at the current
        // position, skips a byte order mark and line breaks, and puts the position back whatever
        // the answer.
        stream.Seek(2);
        EXPECT_EQ(GetXMLFromStream(stream).has_value(), isXml) << text;
        EXPECT_EQ(stream.Position(), 2);
    }
}

} // namespace
} // namespace qx5::test
