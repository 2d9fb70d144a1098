#pragma once

#include <QDialog>

class QPlainTextEdit;
class QLineEdit;
class QToolBar;
class QAction;

namespace qx5 {

/// The small window in which screens show text: search, replace, print and save. Text from outside is plain text.
class TextViewer final : public QDialog {
public:
    explicit TextViewer(QWidget* parent = nullptr);
    ~TextViewer() override;

    void SetText(const std::string& text);
    std::string Text() const;
    /// A read-only viewer offers copying, printing and saving only.
    void SetReadOnly(bool readOnly);

    /// Finds the next match after the cursor, from the top once the end is passed. False when there is none.
    bool Find(const std::string& text, bool matchCase);
    /// Replaces every match; the count.
    int ReplaceAll(const std::string& text, const std::string& replacement, bool matchCase);

    QAction& SaveAction() { return *save_; }
    QAction& SearchAction() { return *search_; }
    QAction& ReplaceAction() { return *replace_; }
    /// For a mode of the viewer that brings commands of its own.
    QToolBar& ToolBar() { return *toolBar_; }

private:
    void Print();
    void SaveToFile();
    void AskAndFind();
    void AskAndReplace();

    QPlainTextEdit* editor_;
    QToolBar* toolBar_;
    QAction* save_;
    QAction* print_;
    QAction* search_;
    QAction* replace_;
    QAction* separator_;
};

} // namespace qx5
