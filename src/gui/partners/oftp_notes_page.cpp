#include "gui/partners/oftp_notes_page.h"

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qx5 {

OftpNotesPage::OftpNotesPage()
    : memoNotes_(new QPlainTextEdit),
      chbShowFirstLineInList_(new QCheckBox(Q(Tr("Show first line of notes in partner list")))) {
    connect(chbShowFirstLineInList_, &QCheckBox::toggled, this, [this] {
        if (showFirstLineChanged_)
            showFirstLineChanged_();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memoNotes_, 1);
    layout->addWidget(chbShowFirstLineInList_);
}

void OftpNotesPage::Load(const OftpNotesValues& v) {
    memoNotes_->setPlainText(Q(JoinStrings(v.notes, std::string_view("\n"))));
    chbShowFirstLineInList_->setChecked(v.showFirstLine);
}

OftpNotesValues OftpNotesPage::Values() const {
    return {.notes = Lines(), .showFirstLine = chbShowFirstLineInList_->isChecked()};
}

bool OftpNotesPage::ShowsFirstLine() const {
    return chbShowFirstLineInList_->isChecked();
}

std::string OftpNotesPage::FirstLine() const {
    const std::vector<std::string> lines = Lines();
    return lines.empty() ? std::string() : lines.front();
}

void OftpNotesPage::SetFirstLine(const std::string& first) {
    std::vector<std::string> lines = Lines();
    if (lines.empty())
        lines.push_back(first);
    else
        lines.front() = first;
    memoNotes_->setPlainText(Q(JoinStrings(lines, std::string_view("\n"))));
}

std::vector<std::string> OftpNotesPage::Lines() const {
    return SplitLines(memoNotes_->toPlainText().toStdString());
}

} // namespace qx5
