#pragma once

#include <QSyntaxHighlighter>

namespace qx5 {

/// Colours shell script text: comments, quoted strings, variables and placeholders, and the shell's keywords.
class ShellHighlighter final : public QSyntaxHighlighter {
public:
    explicit ShellHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace qx5
