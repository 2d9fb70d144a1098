/*
 * Splits the lines of a definition into tokens, and quotes a text so that it comes back as one
 * token. Blanks separate words, and a round bracket or semicolon is a token by itself. Blank lines
 * give no tokens but still count in the line numbers.
 */
#include "edi/flatfile/definition_tokens.h"

#include "foundation/text.h"

namespace qx5 {
namespace {

constexpr AnsiView kBlanks = " \t";
constexpr AnsiView kWordEnds = " \t();";

/// Takes a quoted text off the front of `rest`.
AnsiString TakeQuoted(AnsiView& rest) {
    AnsiString text;
    std::size_t i = 1;
    // A backslash takes the next character as it is: "a\"b" gives a"b. Without a closing quote the
    // token runs to the end of the line.
    for (; i < rest.size() && rest[i] != '"'; ++i)
        if (rest[i] != '\\' || ++i < rest.size())
            text += rest[i];
    rest.remove_prefix(std::min(i + 1, rest.size()));
    return text;
}

AnsiString TakeWord(AnsiView& rest) {
    // At least one character is taken, so that a bracket in front becomes a token and the caller's
    // loop moves on.
    const AnsiView word = rest.substr(0, std::max<std::size_t>(rest.find_first_of(kWordEnds), 1));
    rest.remove_prefix(word.size());
    return AnsiString(word);
}

} // namespace

std::vector<DefinitionToken> ReadDefinitionTokens(ValueReader& block) {
    std::vector<DefinitionToken> tokens;
    block.ReadListBegin();
    for (int line = 0; block.NextListItem(); ++line) {
        const AnsiString text = block.ReadString();
        for (AnsiView rest = text; rest.find_first_not_of(kBlanks) != AnsiView::npos;) {
            rest.remove_prefix(rest.find_first_not_of(kBlanks));
            const bool quoted = rest.front() == '"';
            tokens.push_back({quoted ? TakeQuoted(rest) : TakeWord(rest), line, quoted});
        }
    }
    return tokens;
}

AnsiString QuoteToken(AnsiView text) {
    if (!text.empty() && text.find_first_of(" \t();'\"-") == AnsiView::npos)
        return AnsiString(text);
    // Backslashes are doubled first; the other way round, those put before the quotes would be
    // doubled too.
    return '"' + ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "\"", "\\\"") + '"';
}

} // namespace qx5
