#include "platform/xml/xslt.h"

#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

// The transformation's text, byte for byte as `xsltproc` writes it for the same sheet and document, whatever the
// output method and encoding; the document is made, as a page's is, and written out for xsltproc.
TEST(XslStyleSheet, WritesItsResultAsXsltprocDoes) {
    XmlDocument document;
    XmlNode root = document.CreateRoot("list");
    for (const std::string_view text : {"Bolt & Nut", "Größe <10>", "\"€\" 'x'"}) {
        XmlNode row = root.AppendElement("row");
        row.SetAttribute("name", text);
        row.AppendElement("value").SetText(text);
    }
    const std::string rows = "<xsl:template match='/'><html><body><table><xsl:for-each select='list/row'><tr>"
                             "<td class='num'><xsl:value-of select='@name'/></td><td><xsl:value-of select='value'/>"
                             "</td></tr></xsl:for-each></table><br/></body></html></xsl:template>";
    const std::string_view outputs[] = {
        "<xsl:output method='html' encoding='UTF-8'/>",
        "<xsl:output method='html' encoding='ISO-8859-1'/>",
        "<xsl:output method='xml' encoding='UTF-8' indent='yes'/>",
        "<xsl:output method='xml' encoding='windows-1252'/>",
        "<xsl:output method='text' encoding='ISO-8859-1'/>",
        "",
    };
    const TempDir folder;
    // Written as our files are, indented by tabs, on the thread that then transforms.
    Spit(folder.Get() / "list.xml", document.ToXml({.indent = true}));
    for (const std::string_view output : outputs) {
        const std::string sheet = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" +
                                  std::string(output) + rows + "</xsl:stylesheet>";
        Spit(folder.Get() / "sheet.xsl", sheet);
        const std::string written = XslStyleSheet::Parse(sheet).Transform(document);
        EXPECT_EQ(written, ShellOutput("xsltproc sheet.xsl list.xml", folder.Get())) << output;
        EXPECT_THAT(written, testing::HasSubstr("Bolt &")) << output;
    }
}

} // namespace
} // namespace qx5::test
