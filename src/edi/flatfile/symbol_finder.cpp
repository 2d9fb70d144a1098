/*
 * Keeps the rule that no match starts from `freeFrom_` up to `next_`, so a search from there needs
 * no scan.
 */
#include "edi/flatfile/symbol_finder.h"

namespace qx5 {

SymbolFinder::SymbolFinder(AnsiView text, AnsiString symbol, bool atLineStart)
    : text_(text), symbol_(std::move(symbol)), atLineStart_(atLineStart), next_(Scan(text, 0)) {}

std::size_t SymbolFinder::Find(std::size_t from, std::size_t end) {
    std::size_t found = kNone;
    if (from > next_) {
        freeFrom_ = from;
        next_ = Scan(text_, from);
    } else if (from < freeFrom_) {
        // Matches behind `freeFrom_` are already covered by `next_`, so the scan stops there; if
        // it finds none, the free stretch grows back to `from`.
        found = Scan(text_.substr(0, freeFrom_ + Size()), from);
        if (found == kNone)
            freeFrom_ = from;
    }
    if (found == kNone)
        found = next_;
    return found < end && Size() <= end - found ? found : kNone;
}

std::size_t SymbolFinder::Scan(AnsiView text, std::size_t from) const {
    std::size_t found = text.find(symbol_, from);
    while (atLineStart_ && found != kNone && found != 0 && text[found - 1] != '\n')
        found = text.find(symbol_, found + 1);
    return found;
}

} // namespace qx5
