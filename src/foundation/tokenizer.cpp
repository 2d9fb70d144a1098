#include "foundation/tokenizer.h"

#include "foundation/text.h"

namespace qx5 {

template <typename String>
BasicTokenizer<String>::BasicTokenizer(TokenizerRules rules, String text)
    : rules_(std::move(rules)), text_(std::move(text)) {}

template <typename String>
std::size_t BasicTokenizer<String>::NextStart() const {
    std::size_t start = position_;
    while (start < text_.size() && IsDelimiter(text_[start]))
        ++start;
    return start;
}

template <typename String>
std::size_t BasicTokenizer<String>::OperatorLength(std::size_t position) const {
    const std::string_view rest = raw_text::Of(text_).substr(position);
    std::size_t longest = 0;
    for (const std::string& candidate : rules_.operators) {
        if (rest.starts_with(candidate))
            longest = std::max(longest, candidate.size());
    }
    return longest;
}

template <typename String>
typename BasicTokenizer<String>::Token BasicTokenizer<String>::Scan() const {
    const std::size_t start = NextStart();
    if (start < text_.size() && text_[start] == rules_.container) {
        const std::size_t close = std::min(text_.find(text_[start], start + 1), text_.size() - 1);
        return {text_.substr(start + 1, std::max(close, start + 1) - start - 1), start, close + 1, true};
    }
    std::size_t end = start + OperatorLength(start);
    if (end == start) {
        while (end < text_.size() && !IsDelimiter(text_[end]) && text_[end] != rules_.container &&
               OperatorLength(end) == 0)
            ++end;
    }
    return {text_.substr(start, end - start), start, end};
}

template <typename String>
String BasicTokenizer<String>::NextToken() {
    current_ = Scan();
    position_ = current_.end;
    return current_.text;
}

template <typename String>
String BasicTokenizer<String>::NextTokenU() {
    return UpperCase(NextToken());
}

template <typename String>
bool BasicTokenizer<String>::TokenChainMatch(std::initializer_list<View> tokens) {
    return std::ranges::all_of(tokens, [this](View token) { return NextToken() == token; });
}

template <typename String>
std::optional<String> BasicTokenizer<String>::ContainerText(char open, char close) {
    const std::size_t start = position_;
    for (std::size_t depth = 1; position_ < text_.size();) {
        const char c = text_[position_++];
        if (c == close && --depth == 0)
            return text_.substr(start, position_ - 1 - start);
        depth += c == open;
    }
    return std::nullopt;
}

template <typename String>
void BasicTokenizer<String>::IgnoreRestOfLine() {
    position_ = std::min(text_.find_first_of("\r\n", position_), text_.size());
}

template class BasicTokenizer<AnsiString>;
template class BasicTokenizer<std::string>;

} // namespace qx5
