#pragma once

#include "platform/ansi_string.h"

namespace qx5 {

/// Finds one symbol in one text. It remembers the stretch that it last found free of the symbol, so that asking for a
/// rare symbol in every record does not scan the rest of the text each time.
class SymbolFinder {
public:
    static constexpr std::size_t kNone = AnsiView::npos;

    /// With `atLineStart`, only a symbol at the start of the text or behind a line feed counts.
    SymbolFinder(AnsiView text, AnsiString symbol, bool atLineStart);

    const AnsiString& Symbol() const { return symbol_; }
    std::size_t Size() const { return symbol_.size(); }
    bool IsEmpty() const { return symbol_.empty(); }

    /// The first place from `from` on where the whole symbol stands in front of `end`, or `kNone`.
    /// An empty symbol stands everywhere.
    std::size_t Find(std::size_t from, std::size_t end);

private:
    std::size_t Scan(AnsiView text, std::size_t from) const;

    AnsiView text_;
    AnsiString symbol_;
    bool atLineStart_;
    std::size_t freeFrom_ = 0;
    std::size_t next_; ///< the first place from `freeFrom_` on
};

} // namespace qx5
