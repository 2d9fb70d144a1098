/*
 * Runs the dialog that collects a new partner and then creates it. The pages hold the input,
 * steps_ decides on order, checks and texts, and the wizard carries data between them: NextClick
 * gathers all pages with Typed, lets steps_ judge the result, hands out defaults and shows the
 * next page. ImportFile gives a document to steps_ before the station page reads it.
 * AddPartnerWithWizard opens the dialog and creates partners from its result, for some types
 * through the partner editor.
 */
#include "gui/partner_wizard/partner_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/partner_edit/partner_edit_dialog.h"
#include "gui/partner_wizard/partner_certificate_page.h"
#include "gui/partner_wizard/partner_folder_page.h"
#include "gui/partner_wizard/partner_host_page.h"
#include "gui/partner_wizard/partner_method_page.h"
#include "gui/partner_wizard/partner_name_page.h"
#include "gui/partner_wizard/partner_number_page.h"
#include "gui/partner_wizard/partner_odette_page.h"
#include "gui/partner_wizard/partner_password_page.h"
#include "gui/partner_wizard/partner_station_page.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/wizard_buttons.h"
#include "gui/widgets/wizard_caption.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace qx5 {
namespace {

using Page = TfmNewAddressWizard::Page;

// Both texts are escaped since they can hold typed input, which would otherwise be read as HTML.
// Passing them in one arg call keeps a %2 inside the caption from being replaced by the value.
QString HtmlRow(const std::string& caption, const std::string& value) {
    return QString("<tr><td><b>%1</b></td><td>&nbsp;%2</td></tr>")
        .arg(Q(caption).toHtmlEscaped(), Q(value).toHtmlEscaped());
}

} // namespace

// Returns the key codes of the partners created. The list is empty after a cancel, when no record
// is available, and after an exception during creation, which is shown here and goes no further.
std::vector<std::string> AddPartnerWithWizard(QWidget* owner) {
    TfmNewAddressWizard wizard(owner);
    if (!wizard.Execute())
        return {};
    const NewPartnerResult result = wizard.Result();
    try {
        switch (result.type) {
        case TPartnerType::ptSFTP:
        case TPartnerType::ptAS2:
        case TPartnerType::ptFTP: {
            // For these types only the chosen type is taken from the wizard; the editor collects
            // the rest, and null means nothing is created.
            const std::unique_ptr<TfmPartnerEditDlg> dialog = TfmPartnerEditDlg::ExecuteNew(result.type);
            if (!dialog)
                return {};
            std::unique_ptr<TPartnerDB> record = Partners().GetNewPartner(result.type);
            if (!record)
                return {};
            dialog->SaveToDB(*record);
            record->SaveCurrentSet();
            return {record->GetKeyCode()};
        }
        default: return CreateWizardPartners(result);
        }
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        return {};
    }
}

TfmNewAddressWizard::TfmNewAddressWizard(QWidget* owner)
    : QDialog(owner), caption_(new WizardCaption(Ico::add)), stack_(new QStackedWidget),
      back_(new QPushButton(Q(Tr("Back")))), next_(new QPushButton(Q(Tr("Next")))),
      cancel_(new QPushButton(Q(Tr("Cancel")))) {
    setWindowTitle(Q(Tr("Create new partner")));
    resize(640, 520);
    choosePDXFile = [](QWidget& parent) -> std::optional<Path> {
        // Not the program's working folder, which for the service is the root folder.
        const QString file =
            QFileDialog::getOpenFileName(&parent, Q(Tr("Select PDX file")), QDir::homePath(),
                                         Q(Format("%s;;%s", Tr("XML files (*.xml)"), Tr("All files (*)"))));
        if (file.isEmpty())
            return std::nullopt;
        return Path(file.toStdString());
    };

    // Each Page that steps_ can name needs an entry, since the lookups use at(), which throws for
    // a missing one. The order here does not set the path; steps_ does.
    AddPage(Page::method, new PartnerMethodPage(*this));
    AddPage(Page::station, new PartnerStationPage(*this));
    AddPage(Page::certificates, new PartnerCertificatePage(*this));
    AddPage(Page::name, new PartnerNamePage(*this));
    AddPage(Page::isdn, new PartnerNumberPage(*this));
    AddPage(Page::tcp, new PartnerHostPage(*this));
    AddPage(Page::odetteCodes, new PartnerOdettePage(*this));
    AddPage(Page::passwords, new PartnerPasswordPage(*this));
    AddPage(Page::directories, new PartnerFolderPage(*this));

    connect(back_, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(next_, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    LayOutWizard(*this, *caption_, *stack_, *back_, *next_, *cancel_);
    Show(Page::method);
}

TfmNewAddressWizard::~TfmNewAddressWizard() = default;

bool TfmNewAddressWizard::Execute() {
    return runModal(*this) == QDialog::Accepted;
}

void TfmNewAddressWizard::AddPage(Page page, NewPartnerPage* widget) {
    // The stack takes ownership; pages_ merely points to the widget.
    stack_->addWidget(widget);
    pages_[page] = widget;
}

QLabel& TfmNewAddressWizard::Title() {
    return caption_->Title();
}

NewPartnerResult TfmNewAddressWizard::Typed() const {
    NewPartnerResult typed;
    typed.type = steps_.Type();
    // Pages the operator never saw are asked as well, so pages that share a field check the type
    // before they write it.
    for (const auto& [page, widget] : pages_)
        widget->Take(typed);
    typed.setup = steps_.Setup();
    typed.stations = steps_.Stations();
    return typed;
}

void TfmNewAddressWizard::FillSummary() {
    QLabel* summary = pages_.at(steps_.Current())->Summary();
    if (!summary)
        return;
    QString rows;
    for (const auto& [caption, value] : steps_.Summary(Typed()))
        rows += HtmlRow(caption, value);
    summary->setText("<table>" + rows + "</table>");
}

void TfmNewAddressWizard::Show(Page page) {
    // First, because the texts, the button caption and the summary are drawn from the current
    // step.
    steps_.GoTo(page);
    NewPartnerPage& shown = *pages_.at(page);
    stack_->setCurrentWidget(&shown);
    const PartnerWizardText text = steps_.Text();
    caption_->Describe(text.title, text.description);
    next_->setText(Q(steps_.NextCaption()));
    // Before Enter, in which the station page can switch Next off again.
    next_->setEnabled(page != Page::method);
    back_->setEnabled(page != Page::method);
    if (page == Page::method)
        setWindowTitle(Q(Tr("Create new partner")));
    shown.Enter();
    // After Enter, so that a name or folders it has just proposed are in the data for the summary.
    FillSummary();
}

void TfmNewAddressWizard::ChooseMethod(int button) {
    switch (steps_.ChooseMethod(button)) {
    case PartnerWizardSteps::Method::chooseDocument:
        if (const std::optional<Path> file = choosePDXFile(*this))
            ImportFile(*file);
        return;
    case PartnerWizardSteps::Method::closeNow: accept(); return;
    case PartnerWizardSteps::Method::byHand:
        setWindowTitle(Q(Tr(PartnerWizardSteps::MethodCaption(button))));
        Show(Page::name);
        return;
    }
}

bool TfmNewAddressWizard::ImportFile(const Path& file) {
    auto setup = std::make_shared<TOFTPCommSetup>();
    bool loaded = false;
    try {
        loaded = setup->LoadFromXML(file);
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("Error loading PDX file:\r\n%s"), error.what()));
        return false;
    }
    // Import is given the loaded flag too, so a load that returns false without throwing can still
    // end as a fault text.
    if (auto fault = steps_.Import(std::move(setup), loaded)) {
        MyWin().ShowError(*fault);
        return false;
    }
    setWindowTitle(Q(Tr("Import OFTP partner from PDX file")));
    Show(Page::station);
    return true;
}

void TfmNewAddressWizard::ChooseStations(std::vector<TStationInfo> stations) {
    steps_.ChooseStations(std::move(stations));
    next_->setEnabled(!steps_.Stations().empty());
}

void TfmNewAddressWizard::NextClick() {
    NewPartnerPage& leaving = *pages_.at(steps_.Current());
    const PartnerWizardStep step = steps_.Next(Typed());
    if (step.Refused()) {
        // A refusal without text shows no message but still moves the focus.
        if (!step.fault.empty())
            MyWin().ShowError(step.fault);
        for (const auto& [page, widget] : pages_)
            if (QWidget* box = widget->Box(step.box))
                box->setFocus();
        return;
    }
    // Before Show, so that the name page's Enter, for one, finds its box filled and generates no
    // name.
    if (step.defaults)
        for (const auto& [page, widget] : pages_)
            widget->TakeDefaults(*step.defaults);
    // Only now is the step accepted; a refused one leaves the text as typed.
    leaving.Leave();
    if (step.finish)
        accept();
    else
        Show(*step.page);
}

void TfmNewAddressWizard::BackClick() {
    if (steps_.Current() != Page::method)
        Show(steps_.Back());
}

NewPartnerResult TfmNewAddressWizard::Result() const {
    NewPartnerResult r = Typed();
    // Replaces the page's text with the value steps_ holds. Passwords are not trimmed with the
    // fields below, since a space counts in an exact comparison.
    r.numberOrHost = steps_.NumberOrHost();
    r.name = Trim(r.name);
    r.ssid = Trim(r.ssid);
    r.sfid = Trim(r.sfid);
    r.inDir = Trim(r.inDir);
    r.outDir = Trim(r.outDir);
    return r;
}

} // namespace qx5
