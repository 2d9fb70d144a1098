#pragma once

#include "edi/model/value_reader.h"

#include <vector>

namespace qx5 {

/// A word of a flat-file definition.
struct DefinitionToken {
    AnsiString text;
    int line = 0; ///< from 0
    bool quoted = false;

    /// Whether this is the keyword or punctuation mark `word`.
    bool Is(AnsiView word) const { return !quoted && text == word; }
};

/// The tokens of the list of lines that `block` stands at.
std::vector<DefinitionToken> ReadDefinitionTokens(ValueReader& block);

/// `text` in the form that is read as one token with that text.
AnsiString QuoteToken(AnsiView text);

} // namespace qx5
