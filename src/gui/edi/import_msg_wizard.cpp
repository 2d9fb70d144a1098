/*
 * Leads the operator through four pages and collects what an import needs, for the caller to read
 * after the dialog was accepted. `Next` checks and stores the input of the page being left, and
 * `ShowPage` sets up the one being entered. The central step is `CheckFile`, which decodes,
 * filters and identifies the file and thereby sets the file name, class and type. An empty message
 * type then makes a conversion rule compulsory on the last page.
 */
#include "gui/edi/import_msg_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/prefilter.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/msg_class_list.h"
#include "edi/model/msg_infos.h"
#include "filterengine/filters/ebcdic.h"
#include "gui/edi_settings/structure_file_picker.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/wizard_buttons.h"
#include "gui/widgets/wizard_caption.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The values are the indices in `pages_`, so they must follow the order in which the constructor
// adds the pages. `Back` also relies on them being consecutive.
enum Page { kBox, kPartner, kFile, kProcess };

// The folder of the last file picked, kept per user, where the file dialog opens next time.
inline constexpr Setting<std::string> kImportDir{"GUI|EDI|Window|Import|Dir", "", TSettingMode::smUser};

// Serves both for a file that is not there and for any exception while it is read or identified.
std::string NotOpened(const std::string& file) {
    return Format(TrEdi("The file \"%s\" does not exists or could not be opened."), file);
}

} // namespace

TfmEDIImportMsgWizard::TfmEDIImportMsgWizard(QWidget* owner)
    : QDialog(owner), caption_(new WizardCaption(Ico::edi)), pages_(new QStackedWidget), rbtnInBox_(new QRadioButton),
      rbtnOutbox_(new QRadioButton), partners_(new TfrPartnerSelect), edtFileName_(new QLineEdit),
      lblFileDetails_(new QLabel), cbxEbcDicFile_(new QCheckBox), cbxPrefilter_(new QComboBox),
      chbConvert_(new QCheckBox), lblConvertCap_(new QLabel), edtConvFile_(new QLineEdit), convButton_(new QToolButton),
      lblHintText_(new QLabel), noPartnerHint_(new QLabel), back_(new QPushButton), next_(new QPushButton),
      cancel_(new QPushButton) {
    setWindowTitle(Q(TrEdi("Import EDI message")));
    pages_->addWidget(BuildBoxPage());
    partners_->SetPartnerFeatures({TPartnerFeature::pfEDI});
    // The step is tested because the button belongs to all pages: a selection reported while
    // another page is shown must not override the rule of that page.
    partners_->onPartnerSelected = [this] {
        if (Step() == kPartner)
            next_->setEnabled(partners_->Selected() && partners_->GetSelectedEnabled());
    };
    // A double click does not pass through the button, so `Next` itself tests the partner again.
    partners_->onDblClickPartner = [this] { Next(); };
    pages_->addWidget(BuildPartnerPage());
    pages_->addWidget(BuildFilePage());
    pages_->addWidget(BuildProcessPage());
    back_->setText(Q(TrEdi("Back")));
    cancel_->setText(Q(TrEdi("Cancel")));
    connect(back_, &QPushButton::clicked, this, &TfmEDIImportMsgWizard::Back);
    connect(next_, &QPushButton::clicked, this, &TfmEDIImportMsgWizard::Next);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    LayOutWizard(*this, *caption_, *pages_, *back_, *next_, *cancel_);
    resize(584, 441);
    // Comes last, as it uses the caption, the pages and the buttons set up above.
    ShowPage(kBox);
}

TfmEDIImportMsgWizard::~TfmEDIImportMsgWizard() = default;

QWidget* TfmEDIImportMsgWizard::BuildPartnerPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(partners_, 1);
    noPartnerHint_->setText(Q(TrEdi("No partner is listed, because none takes part in EDI yet. To import a file for a "
                                    "partner, tick \"Enable EDI processing\" on the EDI page of that partner's "
                                    "settings.")));
    noPartnerHint_->setWordWrap(true);
    // `ShowPage` decides on each visit to the partner page whether the hint appears.
    noPartnerHint_->setVisible(false);
    layout->addWidget(noPartnerHint_);
    return page;
}

QWidget* TfmEDIImportMsgWizard::BuildBoxPage() {
    auto* group = new QGroupBox(Q(TrEdi("Import to In-/Outbox")));
    rbtnInBox_->setObjectName("rbtnInBox");
    rbtnInBox_->setText(Q(TrEdi("Import to Inbox")));
    rbtnOutbox_->setObjectName("rbtnOutbox");
    rbtnOutbox_->setText(Q(TrEdi("Import to Outbox")));
    // One box is thus chosen from the start. The group box becomes the parent of both buttons,
    // which makes them exclude each other.
    rbtnOutbox_->setChecked(true);
    auto* boxes = new QVBoxLayout(group);
    boxes->addWidget(rbtnInBox_);
    boxes->addWidget(rbtnOutbox_);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TfmEDIImportMsgWizard::BuildFilePage() {
    auto* file = new QGroupBox(Q(TrEdi("File")));
    edtFileName_->setObjectName("edtFileName");
    // Proposes paths while the operator types. The dialog owns the completer and the completer
    // owns the model, so both go with the dialog.
    auto* completer = new QCompleter(this);
    auto* files = new QFileSystemModel(completer);
    // The model reads no directory until a root path is set.
    files->setRootPath({});
    completer->setModel(files);
    edtFileName_->setCompleter(completer);
    auto* browse = new QToolButton;
    browse->setText("...");
    connect(browse, &QToolButton::clicked, this, [this] { ChooseFile(); });
    auto* fileRow = new QHBoxLayout(file);
    fileRow->addWidget(edtFileName_);
    fileRow->addWidget(browse);

    auto* contents = new QGroupBox(Q(TrEdi("File contents")));
    lblFileDetails_->setObjectName("lblFileDetails");
    // File and filter names go into this label; as plain text, a "<" in them is shown instead of
    // being taken for markup.
    lblFileDetails_->setTextFormat(Qt::PlainText);
    lblFileDetails_->setWordWrap(true);
    lblFileDetails_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblFileDetails_->setText(Q(TrEdi("No file selected")));
    (new QVBoxLayout(contents))->addWidget(lblFileDetails_);

    auto* processing = new QGroupBox(Q(TrEdi("Processing")));
    cbxEbcDicFile_->setObjectName("cbxEbcDicFile");
    cbxEbcDicFile_->setText(Q(TrEdi("File is in EBCDIC format")));
    cbxPrefilter_->setObjectName("cbxPrefilter");
    // Decoding and filter change what the file is identified as, so the stored class and type
    // would be out of date without a new check. With no file named there is nothing to check, and
    // the label keeps its text.
    const auto recheck = [this] {
        if (!edtFileName_->text().trimmed().isEmpty())
            CheckFile();
    };
    connect(cbxEbcDicFile_, &QCheckBox::toggled, this, recheck);
    connect(cbxPrefilter_, &QComboBox::currentIndexChanged, this, recheck);
    auto* grid = new QGridLayout(processing);
    grid->addWidget(cbxEbcDicFile_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(Q(TrEdi("Filter"))), 1, 0);
    grid->addWidget(cbxPrefilter_, 1, 1);
    grid->setColumnStretch(1, 1);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(file);
    layout->addWidget(contents, 1);
    layout->addWidget(processing);
    return page;
}

QWidget* TfmEDIImportMsgWizard::BuildProcessPage() {
    auto* group = new QGroupBox(Q(TrEdi("Conversion")));
    chbConvert_->setObjectName("chbConvert");
    chbConvert_->setText(Q(TrEdi("Convert data")));
    lblConvertCap_->setText(Q(TrEdi("Conversion rule:")));
    lblConvertCap_->setEnabled(false);
    edtConvFile_->setObjectName("edtConvFile");
    edtConvFile_->setReadOnly(true);
    convButton_->setText("...");
    lblHintText_->setText(
        Q(TrEdi("Files of unkown message type must be converted to a known message type for import!")));
    lblHintText_->setStyleSheet("color: red");
    lblHintText_->setWordWrap(true);
    lblHintText_->hide();
    connect(convButton_, &QToolButton::clicked, this, &TfmEDIImportMsgWizard::ChooseConversion);
    // Runs when the tick changes, by hand or from `ShowPage`. Finish depends on the tick too,
    // hence the call of `ApplyFinishRule`.
    connect(chbConvert_, &QCheckBox::toggled, this, [this](bool on) {
        lblConvertCap_->setEnabled(on);
        edtConvFile_->setEnabled(on);
        convButton_->setEnabled(on);
        ApplyFinishRule();
    });
    auto* grid = new QGridLayout(group);
    grid->addWidget(chbConvert_, 0, 0, 1, 3);
    grid->addWidget(lblConvertCap_, 1, 0);
    grid->addWidget(edtConvFile_, 1, 1);
    grid->addWidget(convButton_, 1, 2);
    grid->addWidget(lblHintText_, 2, 0, 1, 3);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

// Fills the filter list at the first show; later shows find it filled and keep the choice. Until
// then the box is empty and `PreFilter` returns an empty string.
void TfmEDIImportMsgWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (cbxPrefilter_->count() > 0)
        return;
    // Adding the first entry to an empty combo box makes it current, which would otherwise start a
    // check of the file.
    const QSignalBlocker quiet(cbxPrefilter_);
    cbxPrefilter_->addItem(Q("<" + TrEdi("no filter") + ">"));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        cbxPrefilter_->addItem(Q(name));
    cbxPrefilter_->setCurrentIndex(0);
}

int TfmEDIImportMsgWizard::Step() const {
    return pages_->currentIndex();
}

bool TfmEDIImportMsgWizard::EbcDic() const {
    return cbxEbcDicFile_->isChecked();
}

// Index 0 is the "no filter" entry and -1 an empty box; both give an empty name. Otherwise the
// shown text is the name of the filter.
std::string TfmEDIImportMsgWizard::PreFilter() const {
    return cbxPrefilter_->currentIndex() > 0 ? cbxPrefilter_->currentText().toStdString() : std::string();
}

void TfmEDIImportMsgWizard::ShowPage(int page) {
    // Must come before the rest, since `ApplyFinishRule` asks `Step()` for the current page.
    pages_->setCurrentIndex(page);
    back_->setEnabled(page != kBox);
    next_->setText(Q(page == kProcess ? TrEdi("Finish") : TrEdi("Next")));
    // The default for all pages; the partner and conversion pages narrow it below.
    next_->setEnabled(true);
    switch (page) {
    case kBox:
        caption_->Describe(TrEdi("Import to In-/Outbox"),
                           TrEdi("Select to which box (Inbox / Outbox) the imported message should be added."));
        return;
    case kPartner:
        caption_->Describe(TrEdi("Select partner"), TrEdi("Please select the partner to be used for the file import."));
        // `std::exchange` returns the old flag while setting it, so the list is set up on the
        // first visit and a selection survives going back and forth.
        if (!std::exchange(partnerListInit_, true))
            partners_->InitFrame();
        // The list is empty until a partner takes part in EDI; the operator learns why and where to change it.
        noPartnerHint_->setVisible(qx5::Partners().GetPartners({.features = partners_->PartnerFeatures()}).empty());
        next_->setEnabled(partners_->Selected() != nullptr);
        return;
    case kFile:
        caption_->Describe(TrEdi("Select file"), TrEdi("Please select the file to import."));
        if (!std::exchange(fileSelectInit_, true)) {
            edtFileName_->clear();
            lblFileDetails_->setText(Q(TrEdi("No file selected")));
        }
        return;
    case kProcess: {
        caption_->Describe(TrEdi("Convert data"), TrEdi("Optionally apply a conversion rule to modify the data."));
        // Without a known type the data can be imported solely through a conversion, so the box is
        // ticked and locked. With a known type it starts unticked at each visit and can be
        // changed.
        const bool unknown = msgType_.empty();
        chbConvert_->setChecked(unknown);
        chbConvert_->setEnabled(!unknown);
        // Set here as well as in the handler of the box, because `setChecked` emits no signal when
        // the tick stays as it was.
        lblConvertCap_->setEnabled(unknown);
        edtConvFile_->setEnabled(unknown);
        convButton_->setEnabled(unknown);
        lblHintText_->setVisible(unknown);
        ApplyFinishRule();
        return;
    }
    }
}

// With the box ticked, a rule must have been chosen; without it, the message type must be known. A
// known type with the box ticked but no rule therefore blocks Finish until a rule is taken or the
// tick removed. On other pages the button is left alone.
void TfmEDIImportMsgWizard::ApplyFinishRule() {
    if (Step() == kProcess)
        next_->setEnabled(chbConvert_->isChecked() ? !convFile_.empty() : !msgType_.empty());
}

// Returns whether a file was picked, not whether it can be used: the result of `CheckFile` shows
// in the label, and `Next` checks again. Cancelling changes nothing.
bool TfmEDIImportMsgWizard::ChooseFile() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, Q(TrEdi("Select file to import")), Q(Settings().Get(kImportDir)));
    if (chosen.isEmpty())
        return false;
    // `CheckFile` takes the path from the edit, so the text has to be set first.
    edtFileName_->setText(chosen);
    Settings().Set(kImportDir, Path(chosen.toStdString()).parent_path().native());
    CheckFile();
    return true;
}

// Returns true for data that could not be identified too, as a conversion can still make it
// importable. It returns false when the file is missing, blocked by the filter or fails with an
// exception.
bool TfmEDIImportMsgWizard::CheckFile() {
    const std::string file = edtFileName_->text().trimmed().toStdString();
    lblFileDetails_->clear();
    if (!FileExists(Path(file))) {
        lblFileDetails_->setText(Q(NotOpened(file)));
        return false;
    }
    std::string details;
    try {
        // This merely adds a hint to the details; whether the data is decoded depends on the check
        // box.
        if (IsEbcDic(Path(file)))
            details = TrEdi("File seems to use EBCDIC format.") + "\n\n";
        TFileStreamEx input{Path(file)};
        // The whole file is held in memory, so that it can be rewound for the filter and for both
        // identifications.
        MemoryStream data(input.ReadAll());
        if (!PreFilter().empty())
            details += Format(TrEdi("Filter \"%s\" applied."), PreFilter()) + " ";
        // Decoding precedes the filter, which thus works on the converted text. The decoded stream
        // stands at its end after writing and has to be rewound before it is read.
        if (EbcDic()) {
            MemoryStream decoded;
            GermanEbcdicToAnsiStream(data, decoded, false);
            decoded.Seek(0);
            data = MemoryStream(decoded.ReadAll());
        }
        data.Seek(0);
        FilterOutcome outcome = TFilter::DoFilter(
            {.filterName = PreFilter(), .sourceName = file, .partner = qx5::Partners().KeyCodeToName(partnerID_)},
            data);
        if (!outcome.Passes()) {
            // The file cannot be imported as it is; a file that passed before must not be imported in its place.
            lblFileDetails_->setText(Q(details + TrEdi("Data blocked by filter.")));
            fileName_.clear();
            return false;
        }
        // A reference, so `outcome` and `data` must stay alive until both identifications are
        // done.
        Stream& passed = outcome.Data(data);
        passed.Seek(0);
        const IdentifiedClass identified = MsgClassList().Identify(passed);
        msgClass_ = identified.msgClassID;
        isXML_ = identified.isXML;
        // Cleared first: if no class is found, the type of a file checked earlier would otherwise
        // remain and allow Finish without a conversion.
        msgType_.clear();
        if (!msgClass_.empty()) {
            // `Identify` has read from the stream, so the second identification needs it back at
            // the start.
            passed.Seek(0);
            msgType_ = MsgTypList().IdentifyMessageType(passed, msgClass_).typeID;
        }
        fileName_ = file;
        if (msgClass_.empty()) {
            details += TrEdi("Data could not be identified.");
        } else {
            details += Format(TrEdi("Data identified as:\n\r\n\rMessage class: %s\n\rMessage type: %s"),
                              MsgClassCaption(msgClass_),
                              msgType_.empty() ? TrEdi("unknown") : MsgTypList().TypeToShownName(msgType_));
            if (isXML_)
                details += "\n" + TrEdi("Format: XML");
        }
        lblFileDetails_->setText(Q(details));
        return true;
    } catch (const std::exception& error) {
        // The cause goes to the log, while the operator sees the same general text as for a
        // missing file.
        SysWatch().Error(error.what());
        lblFileDetails_->setText(Q(NotOpened(file)));
        return false;
    }
}

// The target type is tested before anything is stored, so a refused rule leaves the previous one
// in force.
bool TfmEDIImportMsgWizard::UseConversion(const std::string& fileName) {
    const TMsgInfos infos = ReadMsgInfos(StructurePath(fileName));
    if (!MsgTypList().IsKnownType(infos.typeID)) {
        MyWin().ShowError(Format(TrEdi("The target message type \"%s\" of this conversion is unknown."), infos.typeID));
        return false;
    }
    edtConvFile_->setText(Q(fileName));
    convFile_ = fileName;
    ApplyFinishRule();
    return true;
}

void TfmEDIImportMsgWizard::ChooseConversion() {
    // The picker needs a source type. A known message type is used as it is; otherwise class "XML"
    // gives "XML", and any other class, or none, gives "FLATFILE".
    std::string source = msgType_;
    if (source.empty())
        source = SameText(msgClass_, "XML") ? "XML" : "FLATFILE";
    TF_New picker(this);
    // Passes on the bare file name, because `UseConversion` resolves it through `StructurePath`.
    if (picker.ShowModal({TFileType::aftConv}, {}, source) == QDialog::Accepted)
        UseConversion(picker.FileName().filename().native());
}

void TfmEDIImportMsgWizard::Next() {
    switch (Step()) {
    case kBox: ShowPage(kPartner); return;
    case kPartner:
        // Needed although the button may be disabled, since a double click in the list comes here
        // directly.
        if (!partners_->Selected() || !partners_->GetSelectedEnabled())
            return;
        // Stored before a file is chosen, because `CheckFile` hands the partner's name to the
        // filter.
        partnerID_ = partners_->GetSelectedKeyCode();
        // If the edit is empty, the file dialog opens while the partner page is still shown, and
        // cancelling it stays there. A path already entered skips the dialog.
        if (!edtFileName_->text().trimmed().isEmpty()) {
            ShowPage(kFile);
        } else if (ChooseFile()) {
            // Marks the file page as set up; its first display would otherwise clear the path just
            // chosen.
            fileSelectInit_ = true;
            ShowPage(kFile);
        }
        return;
    case kFile:
        if (edtFileName_->text().trimmed().isEmpty()) {
            MyWin().ShowMessage(TrEdi("You must select a file to import."));
        } else if (CheckFile()) {
            ShowPage(kProcess);
        } else {
            MyWin().ShowMessage(lblFileDetails_->text().toStdString()); // why the file cannot be taken
            edtFileName_->setFocus();
        }
        return;
    case kProcess:
        // A rule chosen earlier survives removing the tick, so it is dropped here; an empty
        // `ConvFile()` then means no conversion.
        if (!chbConvert_->isChecked())
            convFile_.clear();
        accept();
        return;
    }
}

// Keeps all input; the stored values are renewed when `Next` passes the pages again.
void TfmEDIImportMsgWizard::Back() {
    if (Step() > kBox)
        ShowPage(Step() - 1);
}

} // namespace qx5
