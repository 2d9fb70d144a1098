/*
 * Colours shell text one block at a time: each pattern of a fixed table is run over the block, and
 * every match is painted in its format. The table is built once and shared by all highlighters.
 */
#include "gui/eps/shell_highlighter.h"

#include <QRegularExpression>

namespace qx5 {
namespace {

// A pattern with the format for its whole match; captured groups play no part in the painting.
struct Rule {
    QRegularExpression pattern;
    QTextCharFormat format;
};

QTextCharFormat Colour(Qt::GlobalColor colour, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setForeground(colour);
    if (bold)
        format.setFontWeight(QFont::Bold);
    format.setFontItalic(italic);
    return format;
}

/// Later rules paint over earlier ones: strings over keywords, variables within strings, comments over all.
const std::vector<Rule>& Rules() {
    // In `echo "$HOME" # x` the string paints positions 5 to 11, the variable then repaints 6 to
    // 10, and the comment starts at 12 because its match takes in the space before the sign.
    static const std::vector<Rule> rules{
        {QRegularExpression(
             R"(\b(if|then|else|elif|fi|for|while|until|do|done|case|esac|in|function|return|exit|export|local|set|shift|break|continue|trap|test|cd|echo|printf|read)\b)"),
         Colour(Qt::darkBlue, true)},
        {QRegularExpression(R"("(?:[^"\\]|\\.)*"|'[^']*')"), Colour(Qt::darkRed)},
        {QRegularExpression(R"(\$\{[^}]*\}|\$[A-Za-z_][A-Za-z0-9_]*|\$[0-9#?@*!$-])"), Colour(Qt::darkMagenta)},
        {QRegularExpression(R"(%(VAR|GLOB):[^%\s]*%)"), Colour(Qt::darkCyan, true)},
        {QRegularExpression(R"((^|\s)#.*$)"), Colour(Qt::darkGreen, false, true)},
    };
    return rules;
}

} // namespace

ShellHighlighter::ShellHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void ShellHighlighter::highlightBlock(const QString& text) {
    for (const Rule& rule : Rules()) {
        for (auto matches = rule.pattern.globalMatch(text); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), rule.format);
        }
    }
}

} // namespace qx5
