#pragma once

#include <QWidget>
#include <string>

class QIcon;
class QLabel;

namespace qx5 {

/// The caption above the page that the main window shows: its icon and name, tinted while a settings page holds
/// changes not yet saved.
class CaptionPanel final : public QWidget {
public:
    CaptionPanel();

    /// A page is shown: its name and icon, as stored; a page that brings no caption hides it.
    void Show(const std::string& text, const QIcon& icon, bool visible);
    /// The settings page shown holds changes not yet saved, or no longer does.
    void MarkModified(const std::string& text, bool modified);
    QLabel& Text() const { return *text_; }

private:
    QLabel* icon_;
    QLabel* text_;
};

} // namespace qx5
