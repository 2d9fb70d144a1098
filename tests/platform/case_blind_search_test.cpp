/*
 * Compares the case-blind search with a plain find over upper-cased copies of both texts, first on
 * chosen cases and then on random ones.
 */
#include "platform/case_blind_search.h"
#include "platform/text_match.h"

#include <gtest/gtest.h>
#include <random>

namespace qx5 {
namespace {

// The position found in the upper-cased copy serves for the original too, as upper-casing changes
// bytes in place and does not turn a sharp s into two letters.
std::size_t Expected(AnsiView text, AnsiView wanted) {
    return AnsiUpperCase(AnsiString(text)).find(AnsiUpperCase(AnsiString(wanted)));
}

TEST(CaseBlindSearch, FindsWhatAnUpperCaseFindWouldFind) {
    const struct {
        AnsiView text;
        AnsiView wanted;
        std::size_t at;
    } cases[] = {
        {AsAnsi("UNB+UNOA:1+SENDER"), AsAnsi("unoa"), 4},
        {AsAnsi("Stra\xdf M\xfcller"), AsAnsi("m\xdcLLER"), 6}, // umlauts of Windows-1252
        {AsAnsi("\x9akoda"), AsAnsi("\x8aKODA"), 0},
        {AsAnsi("gro\xdf"), AsAnsi("GROSS"), AnsiView::npos},
        {AsAnsi("abc"), AsAnsi("abcd"), AnsiView::npos},
        {AsAnsi("aaaab"), AsAnsi("AAB"), 2},
        {AsAnsi("at the end"), AsAnsi("END"), 7},
        {AsAnsi("nothing"), AsAnsi(""), 0},
        {AsAnsi(""), AsAnsi("x"), AnsiView::npos},
    };
    for (const auto& [text, wanted, at] : cases)
        EXPECT_EQ(CaseBlindSearch(wanted).In(text), at) << AsBytes(wanted);

    // Texts longer than a move can be.
    const AnsiString b(AsAnsi("b"));
    const AnsiString longText = AnsiString(300, 'a') + b + AnsiString(300, 'a');
    // The b stands at index 300 of 601 bytes. 299 letters before it make the match start at 300 -
    // 299 = 1; b and 300 letters end exactly with the text, and one letter more no longer fits.
    EXPECT_EQ(CaseBlindSearch(AnsiString(299, 'A') + b).In(longText), 1u);
    EXPECT_EQ(CaseBlindSearch(b + AnsiString(300, 'A')).In(longText), 300u);
    EXPECT_EQ(CaseBlindSearch(b + AnsiString(301, 'A')).In(longText), AnsiView::npos);
}

TEST(CaseBlindSearch, AgreesWithAnUpperCaseFindOnRandomTexts) {
    // Few letters of both cases and bytes of every kind, so that near matches are many.
    const std::string letters = "aAbB\xe4\xc4\x9a\x8a\xdf\xff\x9f";
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(4711);
    const auto make = [&](std::size_t size) {
        AnsiString text;
        for (std::size_t i = 0; i < size; ++i)
            text += static_cast<char>(random() % 8 == 0 ? random() % 256 : letters[random() % letters.size()]);
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const AnsiString text = make(random() % 60);
        // One to four bytes, so that matches are likely in a text of at most 59.
        const AnsiString wanted = make(1 + random() % 4);
        EXPECT_EQ(CaseBlindSearch(wanted).In(text), Expected(text, wanted))
            << AsBytes(text) << " / " << AsBytes(wanted);
    }
}

} // namespace
} // namespace qx5
