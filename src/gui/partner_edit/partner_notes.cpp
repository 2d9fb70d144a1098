/*
 * Edits a partner's notes as one text and keeps its first line in step with the dialog's other
 * pages. The record's lines are joined with line breaks for the memo and split again on saving.
 * Typing announces the first line, and an announcement from another page replaces just that line
 * here. A flag mutes the memo's change signal while received text is put in.
 */
#include "gui/partner_edit/partner_notes.h"

#include "gui/options/page_helpers.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qx5 {

std::vector<std::string> NotesLines(const QString& text) {
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line; an empty memo must store none.
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

QString ReplaceFirstLine(const QString& text, const QString& line) {
    if (text.isEmpty())
        return line;
    const qsizetype end = text.indexOf('\n');
    // The rest keeps its leading break: for lines "a" and "b", end is 1, so mid(1) is the break
    // and "b".
    return end < 0 ? line : line + text.mid(end);
}

TfrPartnerNotes::TfrPartnerNotes(QWidget* parent) : TfrPartnerEditPage(parent) {
    setMinimumHeight(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(Q(Tr("Notes"))));
    firstLine_ = new QCheckBox(Q(Tr("Show first line of notes in partner list")));
    layout->addWidget(firstLine_);
    memo_ = new QPlainTextEdit;
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo_, 1);
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        if (!doChangeNotify_)
            return;
        const QString text = memo_->toPlainText();
        NotifyChanges(std::make_unique<TFirstLineChanged>(text.section('\n', 0, 0).toStdString()));
    });
}

std::string TfrPartnerNotes::TreeTitle() const {
    return Tr("Notes");
}

void TfrPartnerNotes::LoadFromDB(TPartnerDB& partner) {
    QStringList lines;
    for (const std::string& line : partner.GetNotes())
        lines << Q(line);
    memo_->setPlainText(lines.join('\n'));
    firstLine_->setChecked(partner.GetNotesShowFirstLine());
    // Set last, so that filling the memo on the first load is not announced as an edit.
    doChangeNotify_ = true;
}

void TfrPartnerNotes::OnChangeNotification(TfrPartnerEditPage&, const TPartnerChange& change) {
    const auto* firstLine = dynamic_cast<const TFirstLineChanged*>(&change);
    if (!firstLine)
        return;
    // setPlainText fires textChanged, which would send the received line straight back to the
    // other pages.
    doChangeNotify_ = false;
    memo_->setPlainText(ReplaceFirstLine(memo_->toPlainText(), Q(firstLine->firstLine)));
    doChangeNotify_ = true;
}

void TfrPartnerNotes::SaveToDB(TPartnerDB& partner) {
    partner.SetNotes(NotesLines(memo_->toPlainText()));
    partner.SetNotesShowFirstLine(firstLine_->isChecked());
}

} // namespace qx5
