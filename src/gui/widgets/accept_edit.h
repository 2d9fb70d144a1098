#pragma once

#include "platform/ansi_string.h"

#include <QLineEdit>
#include <QWidget>
#include <functional>

class QLabel;

namespace qx5 {

/// A box for a text of fixed width, after a pattern in which "#" is a free position and the leading other characters
/// are fixed text. It takes only the characters of Odette codes, in upper case. Its text always has the pattern's
/// width: free positions left empty read back as blanks.
class TAcceptEdit final : public QWidget {
public:
    static constexpr std::string_view kOdetteChars =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ/-.&() _";

    explicit TAcceptEdit(std::string_view pattern, QWidget* parent = nullptr);
    ~TAcceptEdit() override;

    /// The fixed text and the free positions.
    AnsiString Text() const;
    /// Fills the free positions from the text's positions after the fixed text; what does not fit is cut.
    void SetText(AnsiView text);
    /// Only the free positions.
    AnsiString FreeText() const;
    void SetFreeText(AnsiView text);

    /// Text typed or pasted past the end goes on in `next`, as into the parts of one code.
    void SetNext(TAcceptEdit* next);
    /// Runs when the operator confirms the box with Enter or by leaving it.
    std::function<void()> onAccept;
    /// Confirms the box that has the focus, if it is one of these.
    static void AcceptAnyActive();

    QLineEdit& Edit() { return *edit_; }

private:
    void Edited(const QString& text);

    QLabel* fixed_;
    QLineEdit* edit_;
    int width_;
    TAcceptEdit* next_ = nullptr;
};

} // namespace qx5
