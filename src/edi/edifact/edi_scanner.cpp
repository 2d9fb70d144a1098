/*
 * Keeps a window of the stream in memory and hands it out one character at a time, counting rows,
 * columns and ended segments for error places. Every move forward goes through Take, with Fill
 * topping up the window, so the counts stay in step with the text. The service characters start as
 * the caller's defaults and are replaced when TakeAdvice meets a UNA.
 */
#include "edi/edifact/edi_scanner.h"

#include "edi/model/byte_order_mark.h"
#include "edi/model/data_place.h"
#include "platform/error.h"
#include "platform/format.h"

#include <utility>

namespace qx5 {
namespace {

constexpr std::size_t kReadAhead = 8192;
constexpr std::size_t kAdviceLength = 9;

/// In the advice a blank stands for a service character that is not used.
std::optional<char> UnlessBlank(char c) {
    return c == ' ' ? std::nullopt : std::optional(c);
}

} // namespace

EdiDividers EdiDividers::OfFrame(std::string_view frameVer) {
    return {.repetition = frameVer == "S4" ? std::optional('*') : std::nullopt};
}

std::string EdiScanner::ParsePosToString() const {
    return SegmentPlace(row_, col_, SegmentNumber());
}

AnsiString EdiScanner::TakeByteOrderMark() {
    AnsiString mark;
    if (Position() == 0 && ByteOrderMarkSize(Peek(kUtf8ByteOrderMark.size())) > 0)
        while (mark.size() < kUtf8ByteOrderMark.size())
            mark += Take();
    return mark;
}

void EdiScanner::SkipBlanks() {
    TakeByteOrderMark();
    while (StartsWith(" "))
        Take();
}

void EdiScanner::SkipLFAndSpace() {
    TakeByteOrderMark();
    while (!AtEnd() && (buffer_[next_] == ' ' || buffer_[next_] == '\r' || buffer_[next_] == '\n'))
        Take();
}

AnsiString EdiScanner::TakeAdvice() {
    AnsiString advice(Peek(kAdviceLength));
    if (!advice.starts_with("UNA") || advice.size() < kAdviceLength)
        return {};
    // Some senders leave out the repetition separator; the last place then holds the "U" of the next segment.
    const bool isShort = advice.back() == 'U';
    // With "UNA:+.?'UNH" the nine characters peeked end in "U". Dropping it leaves the terminator
    // last, and the U stays in the data for the next segment.
    if (isShort)
        advice.pop_back();
    dividers_ = {.component = advice[3],
                 .element = advice[4],
                 .decimalMark = advice[5],
                 .release = UnlessBlank(advice[6]),
                 .repetition = isShort ? std::nullopt : UnlessBlank(advice[7]),
                 .terminator = advice.back()};
    for (std::size_t i = 0; i < advice.size(); ++i)
        Take();
    return advice;
}

char EdiScanner::TakeValue(AnsiString& value) {
    value.clear();
    endedAtEnd_ = false;
    for (;;) {
        // A missing last terminator is accepted only once something of the segment has been read;
        // with nothing read, Take below throws.
        if (inSegment_ && AtEnd()) {
            endedAtEnd_ = true;
            EndSegment();
            return dividers_.terminator;
        }
        const char c = Take();
        inSegment_ = true;
        // Tested before the dividers, so that a released one is data: "a?+b'" gives "a+b".
        if (c == dividers_.release) {
            value += Take();
        } else if (dividers_.EndsValue(c)) {
            if (c == dividers_.terminator)
                EndSegment();
            return c;
        } else {
            value += c;
        }
    }
}

AnsiString EdiScanner::TakeSegmentRest() {
    AnsiString rest;
    for (char c = Take(); c != dividers_.terminator; c = Take()) {
        rest += c;
        if (c == dividers_.release)
            rest += Take();
    }
    EndSegment();
    return rest;
}

void EdiScanner::SkipSegment() {
    for (char c = Take(); c != dividers_.terminator; c = Take())
        if (c == dividers_.release)
            Take();
    EndSegment();
}

void EdiScanner::EndSegment() {
    ++segments_;
    inSegment_ = false;
}

void EdiScanner::Fill(std::size_t count) {
    // Position() depends on next_, so it is taken before next_ goes back to 0.
    bufferStart_ = Position();
    buffer_.erase(0, std::exchange(next_, 0));
    buffer_ += stream_.ReadUpTo(std::max(count, kReadAhead));
}

void EdiScanner::CountLineBreak(char c) {
    col_ = 1;
    // The character is already taken, so StartsWith looks at the one after it. In "\r\n" the "\r"
    // leaves the row alone and the "\n" counts it; a lone "\r" counts one itself.
    if (c == '\n' || !StartsWith("\n"))
        ++row_;
}

void EdiScanner::FailAtEnd() const {
    throw EStreamError("Index out of bounds" + ParsePosToString());
}

} // namespace qx5
