/*
 * Pins down the text, number, date and tokenizer helpers with literal inputs and results. Most
 * tests are tables or single calls without shared state, so a changed result points straight at
 * the rule that moved. Several expectations join the results of a few calls into one string, which
 * has to be taken apart to see which call is off. The float test instead compares against the C
 * library over generated values.
 */
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/tokenizer.h"
#include "platform/error.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gmock/gmock.h>
#include <random>

namespace qx5::test {
namespace {

using testing::ElementsAre;
using List = std::vector<std::string>;

TEST(Text, BothEncodingsCountCharacters) {
    EXPECT_EQ(FitString("äöü", 2), "äö");
    // Aligned to the right, a text that is too long loses its beginning, and one that is too short
    // is filled on the left, as in "00ä". A width of 0 leaves the text alone.
    EXPECT_EQ(FitString("äöü", 2, ' ', TFitAlign::faRight), "öü");
    EXPECT_EQ(FitString(ToAnsi("ä"), 3, '0', TFitAlign::faRight), ToAnsi("00ä"));
    EXPECT_EQ(FitString("abc", 0), "abc");
    // The signs × (U+00D7) and ÷ (U+00F7) lie 0x20 apart like a capital and its small letter, so
    // changing case by that distance alone would turn one into the other.
    EXPECT_EQ(AnsiUpperCase("äßš÷€x"), "ÄßŠ÷€X");
    EXPECT_EQ(AnsiLowerCase(ToAnsi("ÄŠ×X")), ToAnsi("äš×x"));
    EXPECT_EQ(UpperCase("äx"), "äX");
    // In UTF-8 the last two texts are C2 A4 and C2 84. Their second bytes differ by 0x20, so
    // folding case byte by byte could take them for equal.
    EXPECT_TRUE(SameText("Müller", "MÜLLER") && SameText(ToAnsi("ö"), ToAnsi("Ö")) && !SameText("¤", "\u0084"));
    EXPECT_EQ(Ansi2OEM(ToAnsi("äß€")), "\x84\xE1?");
    EXPECT_EQ(StrippedOfNonAscii("aä\x01\tb"), "a\tb");
}

TEST(Text, Masks) {
    // In "abcbd" the star has to pass over the first "b": stopping there would let "?" take "c"
    // and leave "bd" unmatched.
    EXPECT_TRUE(Like("", "**") && Like("aäc", "a?c") && Like("abcbd", "a*b?") && Like("a*", "a*"));
    // Like minds case, and "a?*?" needs at least three characters. The long text nearly matches in
    // a huge number of ways, so a matcher that tries them all would not finish in reasonable time.
    EXPECT_FALSE(Like("ABC", "abc") || Like("ab", "a?*?") || Like(std::string(5000, 'a'), "*a*a*a*a*a*a*b"));
    // MatchesMask ignores case and follows the file name habits of Windows: "*.*" also takes names
    // without a dot, and "*." takes a name that has none.
    EXPECT_TRUE(MatchesMask("README", "*.*") && MatchesMask("x.EDI", "*.edi") && MatchesMask("x", "*."));
    EXPECT_FALSE(MatchesMask("x.edi2", "*.edi"));
}

TEST(Text, SplittingAndJoining) {
    // A separator at the end yields a last empty item, while an empty text yields no items at all.
    // SplitLines differs: a final line end adds no empty line.
    EXPECT_THAT(SplitStrings("a||b|", '|'), ElementsAre("a", "", "b", ""));
    EXPECT_THAT(SplitStrings("a->b", "->"), ElementsAre("a", "b"));
    EXPECT_THAT(SplitStrings("ab", ""), ElementsAre("ab"));
    EXPECT_THAT(SplitStrings("", ','), ElementsAre());
    EXPECT_THAT(SplitLines("a\r\n\nb\rc\n"), ElementsAre("a", "", "b", "c"));
    EXPECT_EQ(JoinStrings(List{"", "a", ""}, ","), ",a,");
    EXPECT_EQ(Tail("a::b::c", "::") + Tail("d", "::") + Tail("e", ""), "cde");
    EXPECT_EQ(HTMLEncode("<&\">"), "&lt;&amp;\"&gt;");
}

TEST(Text, CommaText) {
    // No items and one empty item must stay distinct, so the latter is written as a pair of
    // quotes. Each case is checked in both directions.
    const std::pair<std::string, List> cases[] = {
        {"", {}}, {"\"\"", {""}}, {",", {"", ""}}, {"a,,\"b c\",\"d,\"\"e\"\"\"", {"a", "", "b c", "d,\"e\""}}};
    for (const auto& [text, items] : cases) {
        EXPECT_EQ(ToCommaText(items), text);
        EXPECT_EQ(ParseCommaText(text), items);
    }
    // Reading is more lenient than writing: blanks outside quotes separate items, and a quote left
    // open runs to the end. With the flag set in the next call, blanks belong to the item.
    EXPECT_THAT(ParseCommaText(" a b , \"open"), ElementsAre("a", "b", "open"));
    EXPECT_THAT(ParseCommaText(" a b;c", {';', true}), ElementsAre(" a b", "c"));
}

TEST(Text, Comparing) {
    // Must stay in strictly rising order, since each neighbouring pair is compared both ways. Case
    // is ignored and digits count as a number, so "a2" comes before "A10"; the run of nines is too
    // long for a 64-bit integer.
    const List ordered = {"", "2", "a", "a2", "A10", "a10b", "a99999999999999999999999", "b"};
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        EXPECT_EQ(StringLogicalCompare(ordered[i - 1], ordered[i]), -1) << ordered[i];
        EXPECT_EQ(StringLogicalCompare(ordered[i], ordered[i - 1]), 1) << ordered[i];
    }
    EXPECT_EQ(LevenshteinDistance("kitten", "sitting"), 3);
    EXPECT_TRUE(IsValidIPAddress("255.0.09.1"));
    for (const char* text : {"", "1.2.3", "1.2.3.256", "1..2.3", "1.2.3.4.5", "1.2.3.0004", "a.b.c.d"})
        EXPECT_FALSE(IsValidIPAddress(text)) << text;
}

// Empty braces stand for no value. Hexadecimal input may use all 32 bits, so $FFFFFFFF becomes -1,
// while decimal 2147483648 is out of range. A leading blank is accepted, a trailing one is not.
TEST(Numbers, Integers) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {" -12", -12},      {"+$1f", 31}, {"$FFFFFFFF", -1}, {"-2147483648", INT32_MIN},
        {"2147483648", {}}, {"1 ", {}},   {"", {}},          {"--1", {}},
        {"$", {}},          {"1.0", {}}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(TryStrToInt(text), number) << text;
    EXPECT_THROW(StrToInt64("99999999999999999999"), EConvertError);
    // Digits fill the # places from the right: 20 gives "A0-20", 1234 in two places keeps only
    // "34", and an empty picture gives the plain "5". IntToStrFmt2 returns nothing when the digits
    // do not fit.
    EXPECT_EQ(IntToStrFmt("A#-##", 20) + IntToStrFmt("##", 1234) + IntToStrFmt("", 5), "A0-20345");
    EXPECT_EQ(IntToStrFmt2("##", 100), std::nullopt);
}

TEST(Numbers, FractionsFollowTheLanguage) {
    EXPECT_EQ(FloatToStr(0.1 + 0.2, kGermanFormats), "0,3");
    EXPECT_EQ(FloatToStr(1e20) + FloatToStr(-1.5e-7), "1E20-1.5E-7");
    EXPECT_EQ(FloatToGrouped(-1234567.005, 2, kGermanFormats), "-1.234.567,01");
    // A value that rounds to zero loses its minus sign, a half is rounded up to 1 where printf
    // would give 0, and the carry in 99.999 adds a digit in front.
    EXPECT_EQ(FloatToFixed(-0.004, 2) + " " + FloatToFixed(0.5, 0) + " " + FloatToFixed(99.999, 1), "0.00 1 100.0");
    EXPECT_EQ(FloatToFixed(0, 2), "0.00");
    EXPECT_EQ(TryStrToFloat(" -1,5e1 ", kGermanFormats), -15);
    EXPECT_FALSE(TryStrToFloat("1.5", kGermanFormats) || TryStrToFloat("nan") || TryStrToFloat("1e999"));
    EXPECT_EQ(FileSizeToString(2048) + ", " + FileSizeToString(3 << 19), "2 KB, 1.50 MB");
}

// The C library's printf judges the fifteen digits and their rounding, over values of every magnitude.
TEST(Numbers, FloatsHaveTheFifteenDigitsOfPrintf) {
    std::mt19937_64 random(73);
    std::vector<double> values = {0.1 + 0.2,
                                  1.25,
                                  120,
                                  1e15,
                                  1e16,
                                  123456789012345678.0,
                                  0.000123456789012345,
                                  5e-324,
                                  1.7976931348623157e308,
                                  2.5,
                                  0.5e-4,
                                  999999999999999.5};
    // The exponents reach from below the smallest normal double nearly to the largest, so
    // subnormal values are covered as well.
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                    std::uniform_int_distribution<int>(-1070, 1020)(random)));
    for (const double value : values) {
        std::array<char, 64> printed{};
        std::snprintf(printed.data(), printed.size(), "%.15G", value);
        std::string expected = printed.data();
        // printf writes a sign and at least two digits in the exponent. Going through an integer
        // turns "1E-07" into "1E-7" and "1E+20" into "1E20".
        if (const std::size_t e = expected.find('E'); e != std::string::npos)
            expected = expected.substr(0, e + 1) + std::to_string(std::stoi(expected.substr(e + 1)));
        EXPECT_EQ(FloatToStr(value), expected) << printed.data();
    }
    // Negative zero is checked apart because printf would keep its sign.
    EXPECT_EQ(FloatToStr(-0.0) + FloatToStr(INFINITY) + FloatToStr(-INFINITY), "0INF-INF");
}

TEST(Dates, Pictures) {
    const DateTime time = DateTime::From({2025, 1, 24, 9, 15, 30});
    // "mm" means the month after a year but minutes after "hh"; "nn" is always minutes. Y is the
    // last digit of the year and DDD the day of the year, here 024.
    EXPECT_EQ(DateTimeToStrFmt("YYYY-MM-DDThh:nn:ss YDDDhhmmss", time), "2025-01-24T09:15:30 5024091530");
    // Separators in the picture accept other characters in the text, and text after the end of the
    // picture is ignored.
    EXPECT_EQ(StrToDateTimeFmt("YYDDD hh:mm:ss", "25024_09.15.30 more"), time);
    EXPECT_EQ(StrToDateTimeFmt("YYMMDD", "500101"), DateTime::From({1950, 1, 1}));
    EXPECT_EQ(StrToDateTimeFmt("hhmm", "2359"), DateTime::From({1900, 1, 1, 23, 59}));
    // In turn: 29 February in a year without one, month 13, hour 24, a sign in place of a digit,
    // and blanks for the hour.
    for (const char* text : {"25022900", "2513010", "25010124", "2501-100", "250101  "})
        EXPECT_EQ(StrToDateTimeFmt("YYMMDDhh", text), std::nullopt) << text;
    // The lenient form drops the impossible hour 99 and keeps the date.
    EXPECT_EQ(StrToDateTimeFmtLenient("YYMMDDhh", "25012499"), time.Date());

    EXPECT_EQ(DateTimeToStr(time, kGermanFormats), "24.01.2025 09:15:30");
    EXPECT_EQ(StrToDateTime("24.1.25 9:15:30", kGermanFormats), time);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(time.Date())), time.Date());
    EXPECT_THROW(StrToDateTime("24/01/2025"), EConvertError);
}

TEST(Dates, IsoWeeks) {
    // An ISO week belongs to the year that holds its Thursday, so days around New Year can carry
    // the number of the neighbouring year.
    EXPECT_EQ(DateToWeekYear(DateTime::From({2021, 1, 3})), (WeekYear{53, 2020}));
    EXPECT_EQ(DateToWeekYear(DateTime::From({2024, 12, 30})), (WeekYear{1, 2025}));
    EXPECT_EQ(WeekYearToFirstDayOfWeek(1, 25), DateTime::From({2024, 12, 30}));
    EXPECT_EQ(WeekYearToFirstDayOfWeek(53, 2020), DateTime::From({2020, 12, 28}));
}

TEST(Tokenizer, OperatorsQuotesAndContainers) {
    const TokenizerRules rules{.operators = {"-", "->", "|", "//", "["}, .container = '"'};
    // "->" must win over the shorter "-". A tab does not end a token, so "b\tc" is one. Of the
    // three quotes in a row the first closes "x -> y", and the other two form an empty quoted
    // token.
    TTokenizer tokens(rules, "Q|1 a->b\tc\"x -> y\"\"\" // rest \"\r\n[n[e]st] \"open");
    EXPECT_TRUE(tokens.TokenChainMatch({"Q", "|", "1", "a", "->"}));
    EXPECT_EQ(tokens.NextTokenU(), "B\tC");
    EXPECT_EQ(tokens.StringPos(), 7u);
    EXPECT_TRUE(tokens.TokenChainMatch({"x -> y", ""}) && tokens.CurrentIsQuoted());
    EXPECT_EQ(tokens.Peek(), "//");
    tokens.IgnoreRestOfLine();
    EXPECT_EQ(tokens.NextToken(), "[");
    // The opening bracket has already been taken as a token; the inner pair is counted, so the
    // text ends at the bracket that matches it.
    EXPECT_EQ(tokens.ContainerText('[', ']'), "n[e]st");
    EXPECT_EQ(tokens.NextToken(), "ope");
    EXPECT_TRUE(tokens.ParseEnd() && tokens.NextToken().empty());
    EXPECT_EQ(Utf8Tokenizer(rules, "\"").NextToken(), "");
    EXPECT_EQ(Utf8Tokenizer(rules, "a[b]").ContainerText('[', ']'), std::nullopt);
}

} // namespace
} // namespace qx5::test
