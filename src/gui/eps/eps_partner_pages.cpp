#include "gui/eps/eps_partner_pages.h"

#include "edi/convert/prefilter.h"
#include "eps/batch_table.h"
#include "eps/eps_partner.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_notes.h"
#include "gui/transports/partner_rows.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Widths of the fields of BtPartner.dbf.
constexpr int kNameWidth = 80, kFolderWidth = 250, kMaskWidth = 40;

TEPSPartnerRead& Eps(TPartnerDB& partner) {
    return static_cast<TEPSPartnerRead&>(partner);
}

/// "<No script>" and the scripts of that kind, with the one of `keyCode` chosen, or the first entry.
void FillScripts(QComboBox& box, TBatchType type, const std::string& keyCode) {
    TBatchManager scripts;
    box.clear();
    box.addItem(Q(Tr("<No script>")));
    for (const std::string& name : scripts.NamesAsStrings(type))
        box.addItem(Q(name));
    int chosen = 0;
    if (!keyCode.empty())
        for (std::size_t i = 0; scripts.ReadSetByType(type, i); ++i)
            if (scripts.GetKeyCode() == keyCode) {
                chosen = static_cast<int>(i) + 1;
                break;
            }
    box.setCurrentIndex(chosen);
}

std::string ChosenScript(const QComboBox& box, TBatchType type) {
    TBatchManager scripts;
    if (box.currentIndex() <= 0 || !scripts.ReadSetByType(type, static_cast<std::size_t>(box.currentIndex() - 1)))
        return {};
    return scripts.GetKeyCode();
}

/// The character set box under "Processing" / "Character set".
void AddCharsetGroup(QVBoxLayout& layout, QCheckBox& box) {
    auto* processing = new QGroupBox(Q(Tr("Processing")));
    auto* form = new QFormLayout(processing);
    box.setText(Q(Tr("Files are in EBCDIC format")));
    form->addRow(Q(Tr("Character set")), &box);
    layout.addWidget(processing);
}

QFormLayout* FilesGroup(QVBoxLayout& layout, const std::string& heading) {
    auto* group = new QGroupBox(Q(heading));
    auto* form = new QFormLayout(group);
    layout.addWidget(group);
    return form;
}

} // namespace

// General

TfrEPSPartner_Main::TfrEPSPartner_Main(QWidget* parent) : TfrPartnerEditPage(parent) {
    setMinimumHeight(360);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    active_.setText(Q(Tr("Partner enabled")));
    form->addRow(&active_);
    description_.setMaxLength(kNameWidth);
    form->addRow(Q(Tr("Name")), &description_);
    layout->addLayout(form);
    auto* params = FilesGroup(*layout, Tr("Parameters"));
    for (std::size_t i = 0; i < params_.size(); ++i)
        params->addRow(Q(Format(Tr("Parameter %d"), i + 1)), &params_[i]);
    auto* notes = new QFormLayout;
    notes->addRow(Q(Tr("Notes first line:")), &firstNotesLine_);
    layout->addLayout(notes);
    layout->addStretch();
    connect(&firstNotesLine_, &QLineEdit::editingFinished, this,
            [this] { NotifyChanges(std::make_unique<TFirstLineChanged>(firstNotesLine_.text().toStdString())); });
}

std::string TfrEPSPartner_Main::TreeTitle() const {
    return Tr("General");
}

void TfrEPSPartner_Main::LoadFromDB(TPartnerDB& partner) {
    TEPSPartnerRead& eps = Eps(partner);
    active_.setChecked(eps.GetEnabled());
    description_.setText(Q(eps.GetName()));
    firstNotesLine_.setText(Q(eps.GetNotesFirstLine()));
    const ParamLines params = eps.GetParams();
    for (std::size_t i = 0; i < params_.size(); ++i)
        params_[i].setText(Q(params.Value("P" + std::to_string(i + 1))));
}

void TfrEPSPartner_Main::SaveToDB(TPartnerDB& partner) {
    TEPSPartnerRead& eps = Eps(partner);
    eps.SetEnabled(active_.isChecked());
    eps.SetName(Trimmed(description_));
    // The other lines (the notes) stay; the notes page and the record's save write theirs after this page.
    ParamLines params = eps.GetParams();
    for (std::size_t i = 0; i < params_.size(); ++i)
        params.SetValue("P" + std::to_string(i + 1), Trimmed(params_[i]));
    eps.SetParams(params);
}

void TfrEPSPartner_Main::OnChangeNotification(TfrPartnerEditPage&, const TPartnerChange& change) {
    if (const auto* firstLine = dynamic_cast<const TFirstLineChanged*>(&change)) {
        const QSignalBlocker blocker(firstNotesLine_);
        firstNotesLine_.setText(Q(firstLine->firstLine));
    }
}

void TfrEPSPartner_Main::ValidateInput(EditProblems& errors, EditProblems&) {
    CheckFits(errors, description_, kNameWidth, Tr("Name"));
}

// Inbound

TfrEPSPartnerIncoming::TfrEPSPartnerIncoming(QWidget* parent) : TfrPartnerEditPage(parent) {
    setMinimumHeight(220);
    auto* layout = new QVBoxLayout(this);
    auto* files = FilesGroup(*layout, Tr("Inbound files"));
    folder_.setMaxLength(kFolderWidth);
    files->addRow(Q(Tr("Directory")), FolderRow(*this, folder_, Tr("Select incoming directory"), [] {}));
    fileMask_.setMaxLength(kMaskWidth);
    files->addRow(Q(Tr("File mask")), &fileMask_);
    AddCharsetGroup(*layout, ebcdic_);
    auto* scripts = new QFormLayout;
    scripts->addRow(Q(Tr("Filter")), &filter_);
    scripts->addRow(Q(Tr("EP script")), &script_);
    layout->addLayout(scripts);
    layout->addStretch();
    CompactLists(*this);
}

std::string TfrEPSPartnerIncoming::TreeTitle() const {
    return Tr("Inbound");
}

void TfrEPSPartnerIncoming::LoadFromDB(TPartnerDB& partner) {
    TEPSPartnerRead& eps = Eps(partner);
    folder_.setText(Q(eps.GetDirIncoming()));
    fileMask_.setText(Q(eps.GetInFile()));
    ebcdic_.setChecked(eps.HasFlag(TEPSPartnerRead::flagEbcDicIn));
    FillScripts(script_, TBatchType::btReceivingBatch, eps.GetInBatch());
    filter_.clear();
    filter_.addItem(Q(TFilterCollection::NoFilterCaption()));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        filter_.addItem(Q(name));
    const int filter = filter_.findText(Q(eps.GetFilter()));
    filter_.setCurrentIndex(eps.GetFilter().empty() || filter < 0 ? 0 : filter);
}

void TfrEPSPartnerIncoming::SaveToDB(TPartnerDB& partner) {
    TEPSPartnerRead& eps = Eps(partner);
    eps.SetDirIncoming(Trimmed(folder_));
    eps.SetInFile(Trimmed(fileMask_));
    eps.SetFlag(TEPSPartnerRead::flagEbcDicIn, ebcdic_.isChecked());
    eps.SetInBatch(ChosenScript(script_, TBatchType::btReceivingBatch));
    eps.SetFilter(filter_.currentIndex() <= 0 ? "" : filter_.currentText().toStdString());
}

void TfrEPSPartnerIncoming::ValidateInput(EditProblems& errors, EditProblems&) {
    CheckFits(errors, folder_, kFolderWidth, Tr("Directory"));
    CheckFits(errors, fileMask_, kMaskWidth, Tr("File mask"));
}

// Outbound

TfrEPSPartner_Outgoing::TfrEPSPartner_Outgoing(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* files = FilesGroup(*layout, Tr("Outbound files"));
    folder_.setMaxLength(kFolderWidth);
    files->addRow(Q(Tr("Directory")), FolderRow(*this, folder_, Tr("Select outgoing directory"), [] {}));
    fileMask_.setMaxLength(kMaskWidth);
    files->addRow(Q(Tr("File mask/name")), &fileMask_);
    AddCharsetGroup(*layout, ebcdic_);
    auto* scripts = new QFormLayout;
    scripts->addRow(Q(Tr("EP script")), &script_);
    layout->addLayout(scripts);
    layout->addStretch();
    CompactLists(*this);
}

std::string TfrEPSPartner_Outgoing::TreeTitle() const {
    return Tr("Outbound");
}

void TfrEPSPartner_Outgoing::LoadFromDB(TPartnerDB& partner) {
    TEPSPartnerRead& eps = Eps(partner);
    folder_.setText(Q(eps.GetDirOutgoing()));
    fileMask_.setText(Q(eps.GetOutFile()));
    ebcdic_.setChecked(eps.HasFlag(TEPSPartnerRead::flagEbcDicOut));
    FillScripts(script_, TBatchType::btSendingBatch, eps.GetOutBatch());
}

void TfrEPSPartner_Outgoing::SaveToDB(TPartnerDB& partner) {
    TEPSPartnerRead& eps = Eps(partner);
    // Stored as typed.
    eps.SetDirOutgoing(folder_.text().toStdString());
    eps.SetOutFile(fileMask_.text().toStdString());
    eps.SetFlag(TEPSPartnerRead::flagEbcDicOut, ebcdic_.isChecked());
    eps.SetOutBatch(ChosenScript(script_, TBatchType::btSendingBatch));
}

void TfrEPSPartner_Outgoing::ValidateInput(EditProblems& errors, EditProblems&) {
    CheckFits(errors, folder_, kFolderWidth, Tr("Directory"));
    CheckFits(errors, fileMask_, kMaskWidth, Tr("File mask/name"));
}

void RegisterEPSPartnerPages(TPartnerEditPages& pages) {
    using Page = TPartnerEditPageClass;
    pages.RegisterEditPage(TPartnerType::ptEPS, Page::Of<TfrEPSPartner_Main>("TfrEPSPartner_Main"), 0);
    pages.RegisterEditPage(TPartnerType::ptEPS, Page::Of<TfrPartnerNotes>("TfrPartnerNotes"), 1);
    pages.RegisterEditPage(TPartnerType::ptEPS, Page::Of<TfrEPSPartnerIncoming>("TfrEPSPartnerIncoming"), 2);
    pages.RegisterEditPage(TPartnerType::ptEPS, Page::Of<TfrEPSPartner_Outgoing>("TfrEPSPartner_Outgoing"), 3);
}

} // namespace qx5
