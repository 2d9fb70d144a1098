#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/xml/xslt.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

/// Under LeakSanitizer: with LOCPATH set, the C library's `newlocale` keeps the list of its folders from every call,
/// which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace qx5::test {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

/// A list as the inbox page gets it: files of one to eight messages from a few partners, on a few dates, so that
/// most keys are shared by many rows; texts that differ only in case or accents, empty ones, numbers that are none.
std::string VariedList(bool german) {
    constexpr std::array partners{"Acme", "acme", "Bolt &amp; Nut GmbH", "Ärger AG", "", "Zeta", "zeta", "Émile"};
    constexpr std::array types{"DELFOR", "DELJIT", "INVOIC", "", "delfor", "ÄNDERUNG"};
    constexpr std::array counts{"3", "-2.5", "", "abc", "1e3", " 7 ", "007", "-0", "0", "NaN", "12"};
    constexpr std::array datesEn{"03/15/2024 10:00:00", "03/15/2024 09:59:59", "12/01/2023 23:00:00", "",
                                 "Invalid date"};
    constexpr std::array datesDe{"15.03.2024 10:00:00", "15.03.2024 09:59:59", "01.12.2023 23:00:00", "",
                                 "Ungültiges Datum"};
    unsigned seed = 4711;
    const auto next = [&seed](std::size_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    std::string xml =
        "<qx5 order=\"descending\" order2=\"ascending\" type=\"number\" lang=\"de\" bad=\"sideways\"><list>";
    int id = 0;
    for (int file = 0; file < 250; ++file) {
        const std::size_t date = next(datesEn.size());
        xml += Format("<file><filename>F%03d.edi</filename><partner>%s</partner><date>%s</date>", next(40),
                      partners[next(partners.size())], german ? datesDe[date] : datesEn[date]);
        for (std::size_t message = 1 + next(8); message > 0; --message)
            xml += Format("<message id=\"%d\"><messagetype name=\"%s\"/><messageno>N%02d</messageno><count>%s</count>"
                          "</message>",
                          ++id, types[next(types.size())], next(12), counts[next(counts.size())]);
        xml += "</file>";
    }
    return xml + "</list></qx5>";
}

/// A sheet that writes the ids of the list's messages in the order that `sorts` give them.
std::string SortingSheet(const std::string& sorts) {
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\" encoding=\"UTF-8\"/><xsl:template match=\"/\">"
           "<xsl:apply-templates select=\"qx5/list/file/message\" mode=\"row\">" +
           sorts +
           "</xsl:apply-templates></xsl:template>"
           "<xsl:template match=\"message\" mode=\"row\"><xsl:value-of select=\"@id\"/>,</xsl:template>"
           "</xsl:stylesheet>";
}

// The sheets' sorts go through our own sort, which must put every list in the very order of the library's own sort
// (which `xsltproc` uses): text and number keys, both orders, several keys, a language's collation, ties in the
// order the rows came, an order worked out from the page. Both languages' dates, and the collations of both
// languages where this machine can make them.
TEST(XslSort, PutsRowsInTheOrderThatXsltprocGivesThem) {
    const TempDir folder;
    const Path locales = folder / "locales";
    std::filesystem::create_directories(locales);
    // Named with their folder: a bare name would go into the system's own archive of locales.
    const bool collates =
        Shell("localedef -i de_DE -f UTF-8 ./de_DE.utf8 && localedef -i en_US -f UTF-8 ./en_US.utf8", locales)
            .exitCode == 0;
    const char* const before = std::getenv("LOCPATH");
    const std::string kept = before ? before : "";
    setenv("LOCPATH", locales.c_str(), 1);
    const ScopeExit restore([&] { before ? setenv("LOCPATH", kept.c_str(), 1) : unsetenv("LOCPATH"); });

    const std::vector<std::string> sorts = {
        R"(<xsl:sort select="../partner[1]"/>)",
        R"(<xsl:sort select="../partner[1]" order="descending"/><xsl:sort select="../date[1]" order="descending"/>)",
        R"(<xsl:sort select="count" data-type="number"/>)",
        R"(<xsl:sort select="count" data-type="number" order="descending"/>)",
        R"(<xsl:sort select="messagetype[1]/@name"/><xsl:sort select="count" data-type="number" order="descending"/>)"
        R"(<xsl:sort select="messageno[1]" order="descending"/>)",
        R"(<xsl:sort select="../partner[1]" lang="en"/>)",
        R"(<xsl:sort select="../partner[1]" lang="en"/><xsl:sort select="messagetype[1]/@name" lang="en"/>)",
        R"(<xsl:sort select="../partner[1]" lang="de" order="descending"/><xsl:sort select="../date[1]" lang="de"/>)",
        R"(<xsl:sort select="messagetype[1]/@name" lang="de" case-order="upper-first"/>)"
        R"(<xsl:sort select="@id" data-type="number" order="descending"/>)",
        R"(<xsl:sort select="../partner[1]" case-order="lower-first"/>)",
        R"(<xsl:sort select="nothing"/>)",
        R"(<xsl:sort select="../date[1]" order="{/qx5/@order}"/><xsl:sort select="count" order="{/qx5/@order2}"/>)",
        R"(<xsl:sort select="count" data-type="{/qx5/@type}"/><xsl:sort select="../filename[1]"/>)",
        R"(<xsl:sort select="../partner[1]" lang="{/qx5/@lang}"/>)",
        R"(<xsl:sort select="messageno[1]"/><xsl:sort select="../partner[1]" lang="{/qx5/@lang}" )"
        R"(order="{/qx5/@order}"/><xsl:sort select="count" data-type="{/qx5/@type}" order="{/qx5/@order}"/>)",
        R"x(<xsl:sort select="last() - position()" data-type="number"/>)x",
        R"(<xsl:sort select="../filename[1]"/><xsl:sort select="messageno[1]"/><xsl:sort select="count"/>)",
    };
    for (const bool german : {false, true}) {
        const std::string xml = VariedList(german);
        const XmlDocument document = XmlDocument::Parse(xml);
        Spit(folder / "list.xml", xml);
        std::string bytewise;
        for (const std::string& sort : sorts) {
            const std::string sheet = SortingSheet(sort);
            Spit(folder / "sort.xsl", sheet);
            const std::string expected =
                ShellOutput("LOCPATH=" + ShellQuote(locales.native()) + " xsltproc sort.xsl list.xml", folder.Get());
            const std::string sorted = XslStyleSheet::Parse(sheet).Transform(document);
            EXPECT_EQ(sorted, expected) << (german ? "de: " : "en: ") << sort;
            if (sort == sorts[0])
                bytewise = sorted;
            if (collates && sort == sorts[5]) {
                EXPECT_NE(sorted, bytewise) << "the language's collation orders the partners";
            }
        }
    }

    // An order or a data type worked out from the page that is none fails the page, with the library's words for it.
    for (const auto& [sort, reason] :
         {std::pair{R"(<xsl:sort select="count" order="{/qx5/@bad}"/>)", "invalid value sideways for order"},
          std::pair{R"(<xsl:sort select="count" data-type="{/qx5/@bad}"/>)", "no support for data-type = sideways"}}) {
        const std::string sheet = SortingSheet(sort);
        Spit(folder / "bad.xsl", sheet);
        EXPECT_NE(Shell("xsltproc bad.xsl list.xml 2>/dev/null", folder.Get()).exitCode, 0);
        EXPECT_THAT([&] { XslStyleSheet::Parse(sheet).Transform(XmlDocument::Parse(VariedList(false))); },
                    ThrowsMessage<EXmlError>(HasSubstr(reason)));
    }
}

// The library's own sort keeps an order, a type or a language that it works out from the page in the compiled sheet
// while it sorts, and frees it after: pages at once on one sheet took each other's order, or freed it twice.
TEST(XslSort, PagesAtOnceOnOneSheetEachSortInTheirOwnOrder) {
    const XslStyleSheet sheet = XslStyleSheet::Parse(
        SortingSheet(R"(<xsl:sort select="count" order="{/qx5/@order}" data-type="{/qx5/@type}" lang="{/qx5/@lang}"/>)"
                     R"(<xsl:sort select="../partner[1]" order="{/qx5/@order2}" lang="{/qx5/@lang}"/>)"));
    std::vector<XmlDocument> pages;
    std::vector<std::string> alone;
    for (const char* attributes : {R"(order="ascending" order2="descending" type="number" lang="de")",
                                   R"(order="descending" order2="ascending" type="text" lang="en")"}) {
        std::string xml = VariedList(false);
        xml.replace(0, xml.find('>'), std::string("<qx5 ") + attributes);
        pages.push_back(XmlDocument::Parse(xml));
        alone.push_back(sheet.Transform(pages.back()));
    }
    ASSERT_NE(alone[0], alone[1]);
    std::atomic<int> wrong = 0;
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 8; ++thread) {
            threads.emplace_back([&, thread] {
                // Each page a document of its own: a document carries its elements' order while it is transformed.
                const std::size_t page = static_cast<std::size_t>(thread % 2);
                const XmlDocument own = XmlDocument::Parse(pages[page].Node().ToXml());
                for (int turn = 0; turn < 40; ++turn)
                    wrong += sheet.Transform(own) != alone[page];
            });
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace qx5::test
