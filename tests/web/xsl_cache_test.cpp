/*
 * Runs stylesheets leased from an XslCache over generated lists and compares the text output with
 * strings built independently. Items makes the input and Sorted the expected result, both for the
 * numbers 0 to 199, so the two loops must keep the same bound. The tests then read the cache's own
 * counters, AtRest and Compilations, to see how many sheets lie idle and how many were compiled.
 * Those counters are read once the leases in question have ended, or while one is deliberately
 * still held.
 */
#include "platform/xml/xml.h"
#include "web/xsl_cache.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qx5 {
namespace {

// A sort whose order each page works out from its own data, as an operator's own copy of a list page may do: the
// pages share one compiled sheet, so the order must be worked out for each page's list, never kept in the sheet.
const std::string kSortingSheet =
    R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
    R"(<xsl:output method="text"/><xsl:variable name="order" select="/r/@order"/>)"
    R"(<xsl:template match="/"><xsl:for-each select="/r/i"><xsl:sort select="." data-type="number" order="{$order}"/>)"
    R"(<xsl:value-of select="."/>,</xsl:for-each></xsl:template></xsl:stylesheet>)";

// As 37 and 200 share no factor, the values run 0, 37, 74, 111, 148, 185, 22 and so on, hitting
// each number below 200 once. The list is therefore in neither order, and a sort that did nothing
// would show.
std::string Items(const std::string& order) {
    std::string xml = "<r order=\"" + order + "\">";
    for (int i = 0; i < 200; ++i)
        xml += "<i>" + std::to_string((i * 37) % 200) + "</i>";
    return xml + "</r>";
}

// The comma after the last number matches the sheet, which writes one after each item:
// "0,1,...,199," or "199,198,...,0,".
std::string Sorted(bool ascending) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += std::to_string(ascending ? i : 199 - i) + ",";
    return text;
}

TEST(XslCache, PagesAtOnceOnOneSheetEachSortInTheirOwnOrder) {
    XslCache cache;
    constexpr int kThreads = 8;
    // Each thread adds only to its own element, so no lock is needed; a vector<bool> would pack
    // the elements into shared words and race.
    std::vector<int> wrong(kThreads, 0);
    {
        // The jthreads join when this block closes, so the counts and the cache are read below
        // only after the last page has finished.
        std::vector<std::jthread> pages;
        for (int t = 0; t < kThreads; ++t)
            pages.emplace_back([&, t] {
                const bool ascending = t % 2 == 0;
                const XmlDocument document = XmlDocument::Parse(Items(ascending ? "ascending" : "descending"));
                for (int round = 0; round < 150; ++round)
                    wrong[t] += cache.Get(kSortingSheet).Transform(document) != Sorted(ascending);
            });
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "page " << t;
    EXPECT_EQ(cache.AtRest(kSortingSheet), 1U);
}

TEST(XslCache, PagesAtOnceShareOneSheetWhateverOrderTheyWorkOut) {
    XslCache cache;
    const XmlDocument ascending = XmlDocument::Parse(Items("ascending"));
    const XmlDocument descending = XmlDocument::Parse(Items("descending"));
    EXPECT_EQ(cache.Get(kSortingSheet).Transform(ascending), Sorted(true));
    {
        // Both leases are held at once and used in the opposite order to their taking, with
        // opposite sort orders. Afterwards one sheet is at rest and the compilation count is still
        // 1.
        const XslCache::Lease first = cache.Get(kSortingSheet);
        const XslCache::Lease second = cache.Get(kSortingSheet);
        EXPECT_EQ(second.Transform(descending), Sorted(false));
        EXPECT_EQ(first.Transform(ascending), Sorted(true));
    }
    EXPECT_EQ(cache.AtRest(kSortingSheet), 1U);
    EXPECT_EQ(cache.Compilations(), 1U);
    std::string fixed = kSortingSheet;
    // The 8 is the length of "{$order}". With the order written in, the sheet ignores the
    // document's order attribute, so the ascending document comes out descending, and the changed
    // text counts as a second compilation.
    fixed.replace(fixed.find("{$order}"), 8, "descending");
    EXPECT_EQ(cache.Get(fixed).Transform(ascending), Sorted(false));
    EXPECT_EQ(cache.Compilations(), 2U);
    EXPECT_THROW(cache.Get("<no sheet/>"), EXmlError);
    EXPECT_EQ(cache.AtRest("<no sheet/>"), 0U);
}

TEST(XslCache, ASheetHeldWhenItsTextAgesOutEndsWithItsLease) {
    XslCache cache(1);
    const XmlDocument document = XmlDocument::Parse(Items("descending"));
    // The optional lets the test end the lease at a chosen point, between the two AtRest checks.
    std::optional<XslCache::Lease> lent(cache.Get(kSortingSheet));
    cache.Get(kSortingSheet + " "); // pushes the first text out
    EXPECT_EQ(cache.AtRest(kSortingSheet), 0U);
    EXPECT_EQ(lent->Transform(document), Sorted(false));
    lent.reset();
    EXPECT_EQ(cache.AtRest(kSortingSheet), 0U);
}

TEST(XslCache, PagesAtOnceOnASharedSheetNotCompiledYetCompileItOnce) {
    // Many templates, so that compiling takes a while.
    std::string sheet = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                        R"x(<xsl:output method="text"/><xsl:template match="/"><xsl:value-of select="count(/r/i)"/>)x"
                        R"(</xsl:template>)";
    for (int i = 0; i < 400; ++i)
        sheet += "<xsl:template match=\"i[. = " + std::to_string(i) + "]\" mode=\"m" + std::to_string(i) +
                 "\"><xsl:value-of select=\"concat(., '-', position())\"/></xsl:template>";
    sheet += "</xsl:stylesheet>";
    // The valid sheet outputs just the item count, "200", since its root template never applies
    // the 400 others.
    for (const auto& [text, valid] : std::vector<std::pair<std::string, bool>>{{sheet, true}, {"<no sheet/>", false}}) {
        XslCache cache;
        constexpr int kPages = 8;
        std::latch start(kPages);
        std::atomic<int> failed = 0;
        {
            std::vector<std::jthread> pages;
            for (int page = 0; page < kPages; ++page)
                pages.emplace_back([&] {
                    const XmlDocument document = XmlDocument::Parse(Items("ascending"));
                    // Parsing comes before the latch, so the pages reach Get as close together as
                    // possible.
                    start.arrive_and_wait();
                    // An exception leaving a thread's function would end the whole process, so it
                    // is caught and counted here.
                    try {
                        EXPECT_EQ(cache.Get(text).Transform(document), "200");
                    } catch (const EXmlError&) {
                        ++failed;
                    }
                });
        }
        // A text that is no sheet is tried by each page again: none is left waiting for the first.
        EXPECT_EQ(cache.Compilations(), valid ? 1U : 0U);
        EXPECT_EQ(failed, valid ? 0 : kPages);
        EXPECT_EQ(cache.AtRest(text), valid ? 1U : 0U);
    }
}

} // namespace
} // namespace qx5
