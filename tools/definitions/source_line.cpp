/*
 * Parses the indented notation of definition sources into a tree of SourceLine. ParseSource finds
 * each line's parent by its indentation, and TakeWords splits the line into plain words and
 * name=value options. The accessors check each request and report faults through Fail, with the
 * file and line in front.
 */
#include "definitions/source_line.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5::definitions {
namespace {

/// Takes one word or option from the start of `rest`. Quotes keep blanks and "=" inside it; "" is one quote.
void TakeWord(std::string_view& rest, SourceLine& line) {
    std::string name;
    std::string word;
    bool isQuoted = false;
    for (; !rest.empty() && (isQuoted || rest.front() != ' '); rest.remove_prefix(1)) {
        // One quote is removed here and the other by the loop, so "say ""hi""" becomes say "hi".
        // Outside quotes, "" opens and closes at once and can leave an empty word.
        if (isQuoted && rest.starts_with("\"\"")) {
            word += '"';
            rest.remove_prefix(1);
        } else if (rest.front() == '"') {
            isQuoted = !isQuoted;
        } else if (rest.front() == '=' && !isQuoted && name.empty()) {
            // The first unquoted "=" ends the name, and later ones belong to the value: a=b=c sets
            // a to b=c.
            name.swap(word);
        } else {
            word += rest.front();
        }
    }
    if (isQuoted)
        line.Fail("a quote is not closed");
    if (name.empty())
        line.words.push_back(std::move(word));
    else
        line.options[name] = std::move(word);
}

void TakeWords(std::string_view rest, SourceLine& line) {
    while (!rest.empty()) {
        TakeWord(rest, line);
        // At the end of the line the search gives npos, which min cuts to what is left.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    }
    if (line.words.empty())
        line.Fail("a line starts with a word");
}

} // namespace

const std::string& SourceLine::Word(std::size_t index) const {
    if (index >= words.size())
        Fail(Format("word %d is missing", index + 1));
    return words[index];
}

const std::string& SourceLine::Option(const std::string& name) const {
    if (!Has(name))
        Fail(Format("%s= is missing", name));
    return options.at(name);
}

std::string SourceLine::OptionOr(const std::string& name, std::string_view fallback) const {
    return Has(name) ? options.at(name) : std::string(fallback);
}

int SourceLine::ToNumber(std::string_view word) const {
    const auto number = TryStrToInt(word);
    if (!number)
        Fail(Format("\"%s\" is no number", word));
    return *number;
}

void SourceLine::Fail(const std::string& problem) const {
    throw EDefinitionError(where + ": " + problem);
}

std::vector<SourceLine> ParseSource(std::string_view fileName, std::string_view source) {
    struct Open {
        SourceLine* line;
        std::size_t indent;
    };
    SourceLine file;
    std::vector<Open> open;
    int lineNumber = 0;
    for (const std::string& text : SplitLines(source)) {
        ++lineNumber;
        const std::size_t indent = text.find_first_not_of(' ');
        if (indent == std::string::npos || text[indent] == '#')
            continue;
        // Closes lines at the same or a deeper indentation: after indents 0 and 4, a line at 2
        // goes below the one at 0. This also keeps the pointers valid, because a vector of
        // children grows only after its earlier elements have left the stack.
        while (!open.empty() && open.back().indent >= indent)
            open.pop_back();
        SourceLine& parent = open.empty() ? file : *open.back().line;
        // Drops the "|" and the character after it; a bare "|" adds an empty line.
        if (text[indent] == '|') {
            parent.text += text.substr(std::min(indent + 2, text.size())) + "\r\n";
            continue;
        }
        SourceLine& line = parent.children.emplace_back(SourceLine{.where = Format("%s:%d", fileName, lineNumber)});
        TakeWords(std::string_view(text).substr(indent), line);
        open.push_back({&line, indent});
    }
    return std::move(file.children);
}

} // namespace qx5::definitions
