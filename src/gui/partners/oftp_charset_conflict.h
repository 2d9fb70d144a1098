#pragma once

namespace qx5 {

/// What the operator chose when the EDI character set and the file settings disagree.
enum class CharsetRemedy {
    keepBoth,       ///< cancelled: both stay as they are
    dropConversion, ///< no EBCDIC conversion and no line feeds in the file settings
    asciiCharset,   ///< the EDI processing reads ASCII
};

/// Whether the EDI processing would read received files in another character set than the ASCII that the file
/// settings' EBCDIC conversion or line-feed insertion leave them in, which corrupts the data.
bool CharsetConflicts(bool ediActive, bool convertsReceivedFiles, int ediCharset);

/// Asks the operator how to settle the conflict.
CharsetRemedy AskCharsetRemedy();

} // namespace qx5
