/*
 * Builds and fills a two-column form of captions and editors for one file description of an ENGDAT
 * set. InitFrame binds the set and settles the version, Rebuild creates an editor for each field
 * that version has, and LoadFile and SaveFile carry text between the editors and the description
 * numbered seq. Every editor remembers its field index, so fields missing from a version leave no
 * trace in the other steps. Freshly built editors are empty, hence loading has to follow building.
 */
#include "gui/engdat/engdat_files_frame.h"

#include "engdat/engdat_set_abstract.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <array>

namespace qx5 {
namespace {

// The caption is the untranslated source text, which lets the table be constexpr. Translation
// happens in EngFieldInfo at each request.
struct FieldRow {
    const char* caption;
    EngFieldType type;
};

// A row's position is the field index passed to GetField and SetField, so rows must not be
// reordered: one inserted in the middle would put wrong captions on all fields after it. The memos
// are at 12, 14 and 22.
constexpr std::array<FieldRow, kFileFieldCount> kFieldRows{{
    {TrNoop("Original filename"), EngFieldType::edit},
    {TrNoop("File format, coded"), EngFieldType::edit},
    {TrNoop("File format"), EngFieldType::edit},
    {TrNoop("Version file format"), EngFieldType::edit},
    {TrNoop("Data code, coded"), EngFieldType::edit},
    {TrNoop("Data code"), EngFieldType::edit},
    {TrNoop("System version"), EngFieldType::edit},
    {TrNoop("Computer system name"), EngFieldType::edit},
    {TrNoop("Generating command"), EngFieldType::edit},
    {TrNoop("Purpose, coded"), EngFieldType::edit},
    {TrNoop("Purpose"), EngFieldType::edit},
    {TrNoop("Item engineering dept."), EngFieldType::edit},
    {TrNoop("Description"), EngFieldType::memo},
    {TrNoop("Compression"), EngFieldType::edit},
    {TrNoop("Free text"), EngFieldType::memo},
    {TrNoop("Project code file"), EngFieldType::edit},
    {TrNoop("File size, compressed"), EngFieldType::edit},
    {TrNoop("File size, decompressed"), EngFieldType::edit},
    {TrNoop("Drawing company, coded"), EngFieldType::edit},
    {TrNoop("Drawing type"), EngFieldType::edit},
    {TrNoop("Drawing number"), EngFieldType::edit},
    {TrNoop("Drawing size"), EngFieldType::edit},
    {TrNoop("Drawing description"), EngFieldType::memo},
    {TrNoop("Design revision no."), EngFieldType::edit},
    {TrNoop("Engineering change no."), EngFieldType::edit},
    {TrNoop("Drawing date"), EngFieldType::edit},
    {TrNoop("Link to file"), EngFieldType::edit},
    {TrNoop("Purpose of link, coded"), EngFieldType::edit},
    {TrNoop("Purpose of link"), EngFieldType::edit},
}};

// Heights of whole rows in pixels, gap included. Rebuild makes the widget 4 less, so a line edit
// is 26 high and a memo 56.
constexpr int kEditHeight = 30;
constexpr int kMemoHeight = 60;

// Version 3 has its own set of valid fields; every other value is checked against that of versions
// 1 and 2.
bool FieldValid(TEngDatVersion version, int index) {
    return version == TEngDatVersion::V3Type ? TEngdatFileV3::FieldValid(index) : TEngdatFileV1V2::FieldValid(index);
}

} // namespace

std::optional<EngFieldDescription> EngFieldInfo(int index) {
    // The check guards the unchecked array access below: -1 and 29 give an empty result, 28 is the
    // last row.
    if (index < 0 || index >= kFileFieldCount)
        return std::nullopt;
    return EngFieldDescription{Tr(kFieldRows[index].caption), kFieldRows[index].type};
}

/// The editor of one field, a line or a wrapping memo.
struct TfrEngdatFiles::FieldEditor {
    // The field number, not the row in the grid. The two drift apart as soon as a version lacks a
    // field.
    int index;
    // Rebuild sets exactly one of the two pointers, and the methods below count on it. The widgets
    // are owned by their Qt parent, not by this struct.
    QLineEdit* edit = nullptr;
    QPlainTextEdit* memo = nullptr;

    void SetText(const std::string& text) const {
        if (edit)
            edit->setText(Q(text));
        else
            memo->setPlainText(Q(text));
    }
    /// A memo's lines are joined by blanks: a field holds one line.
    std::string Contents() const {
        if (edit)
            return edit->text().toStdString();
        QString text = memo->toPlainText();
        // The pair has to be replaced before the single characters. "a\r\nb" thus gets one blank
        // between the letters, where the reverse order would leave two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text.toStdString();
    }
};

// The grid passes to rows_ through setLayout, and rows_ gets this frame as parent when the outer
// layout takes it. The stretch at the end absorbs spare height, so the rows stay together at the
// top.
TfrEngdatFiles::TfrEngdatFiles(QWidget* parent) : QWidget(parent), rows_(new QWidget), GridPanel1(new QGridLayout) {
    rows_->setLayout(GridPanel1);
    GridPanel1->setContentsMargins(2, 2, 2, 2);
    // Each row's height holds the gap to the next, so the rows sum up to the grid's height.
    GridPanel1->setVerticalSpacing(0);
    GridPanel1->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows_);
    layout->addStretch();
}

// Defined here because FieldEditor is complete only in this file, and the vector of unique_ptr
// needs that to delete its elements.
TfrEngdatFiles::~TfrEngdatFiles() = default;

// A null set changes nothing, not even an earlier binding. For EngDatNotActive the set and version
// are noted, but existing editors are left as they are.
void TfrEngdatFiles::InitFrame(TEngDatSetAbstract* eng, TEngDatVersion version) {
    if (!eng)
        return;
    engdat = eng;
    lastVersion = version == TEngDatVersion::VUnknown ? eng->Version() : version;
    if (lastVersion == TEngDatVersion::EngDatNotActive)
        return;
    Rebuild();
}

void TfrEngdatFiles::Rebuild() {
    // The editors hold plain pointers to the widgets deleted next, so they go first. takeAt hands
    // over only the layout item, which is why the widget and the item are deleted separately; it
    // returns null once the grid is empty.
    scrList.clear();
    while (QLayoutItem* item = GridPanel1->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Sums the row heights for the minimum height set at the end. Three line edits and a memo give
    // 3 * 30 + 60 = 150, and with margins of 2 above and below 154.
    int height = 0;
    int row = 0;
    for (int index = 0; index < kFileFieldCount; ++index) {
        if (!FieldValid(lastVersion, index))
            continue;
        // Dereferenced without a check, as the loop stays within the range for which EngFieldInfo
        // has a value.
        const EngFieldDescription info = *EngFieldInfo(index);
        auto editor = std::make_unique<FieldEditor>();
        editor->index = index;
        QWidget* widget = nullptr;
        int rowHeight = kEditHeight;
        if (info.type == EngFieldType::memo) {
            editor->memo = new QPlainTextEdit;
            editor->memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            rowHeight = kMemoHeight;
            widget = editor->memo;
        } else {
            editor->edit = new QLineEdit;
            widget = editor->edit;
        }
        widget->setObjectName(Q(Format("field%d", index)));
        widget->setFixedHeight(rowHeight - 4);
        auto* label = new QLabel(Q(info.caption + ":"));
        label->setBuddy(widget);
        GridPanel1->addWidget(label, row, 0,
                              Qt::AlignLeft | (info.type == EngFieldType::memo ? Qt::AlignTop : Qt::AlignVCenter));
        GridPanel1->addWidget(widget, row, 1);
        GridPanel1->setRowMinimumHeight(row, rowHeight);
        height += rowHeight;
        ++row;
        scrList.push_back(std::move(editor));
    }
    // The file's name comes from the file itself.
    if (!scrList.empty() && scrList.front()->edit) {
        // Read-only stops typing but not setText, so LoadFile still fills the edit. The lock goes
        // to the first editor built, which is the filename as long as field 0 is valid for the
        // version.
        scrList.front()->edit->setReadOnly(true);
        scrList.front()->edit->setBackgroundRole(QPalette::Button);
        scrList.front()->edit->setStyleSheet("QLineEdit { background: palette(button); }");
    }
    const QMargins margins = GridPanel1->contentsMargins();
    rows_->setMinimumHeight(height + margins.top() + margins.bottom());
}

void TfrEngdatFiles::LoadFile(int seqNum) {
    if (!engdat)
        return;
    // The number is kept even when the set is not initialised and nothing is shown, so it is also
    // the description a later SaveFile writes to.
    seq = seqNum;
    if (!engdat->isInitialized())
        return;
    TEngdatFile& file = engdat->GetEFC(seq);
    for (const auto& editor : scrList)
        editor->SetText(file.GetField(editor->index));
}

// The comparison is made with the set bound at this moment. After Rebind the editors' text is
// therefore measured against the new set, and only what differs there is written.
void TfrEngdatFiles::SaveFile() {
    if (!engdat)
        return;
    TEngdatFile& file = engdat->GetEFC(seq);
    for (const auto& editor : scrList) {
        const std::string text = editor->Contents();
        // An unchanged field is not written again, so that showing a description and saving it stores nothing new.
        if (text != file.GetField(editor->index))
            file.SetField(editor->index, text);
    }
}

void TfrEngdatFiles::VersionChange() {
    if (!engdat || engdat->Version() == lastVersion)
        return;
    // Building must come before loading, which fills only editors that exist. Text not saved
    // before this point is lost with the old editors.
    InitFrame(engdat, engdat->Version());
    LoadFile(0);
}

} // namespace qx5
