/*
 * Builds the options page for OFTP2 security and checks the choice of TLS versions before it is
 * saved. The page holds two certificate lists, a security level, the TLS versions and two further
 * switches, most of them bound to stored settings. The level governs which old versions can be
 * ticked, so loading the page and changing the level both run the same rules. The certificate
 * lists save themselves, apart from the bound settings. ValidateTlsVersions stands outside the
 * page class and works on plain values, and the option sheet at the end creates the page on
 * demand.
 */
#include "gui/certificates/oftp2_security_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/certificates/tls_version_boxes.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/text_viewer.h"
#include "jobs/list/job_preparation.h"
#include "oftp/line/own_tls_certificate.h"
#include "platform/format.h"
#include "security/certdb/cert_usage.h"
#include "security/tls/security_level.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TQX5TLSSecurityLevel;

/// The entries of the level list, by position.
constexpr TQX5TLSSecurityLevel kLevels[] = {tlHigh, tlDefault, tlCompatible, tlInsecure};

// Offers Yes and Cancel only; callers compare the answer to decide whether saving goes on.
TModalResult Ask(const std::string& title, const std::string& text, TMsgDlgType type) {
    return MyWin().MessageDialog({title, text, {}, {TModalResult::mrYes, TModalResult::mrCancel}, type});
}

// Translates the stored word into a position in the level list. "Default" is the fallback and sits
// at position 1, after tlHigh at 0.
int LevelPosition(const std::string& word) {
    TQX5TLSSecurityLevel level = tlDefault;
    try {
        level = StringToSecurityLevel(word);
    } catch (const std::exception&) {
        // An unknown word is read as the default level, as an empty one is.
    }
    return static_cast<int>(std::find(std::begin(kLevels), std::end(kLevels), level) - std::begin(kLevels));
}

// The widgets are members, and the constructor places them, binds them to settings and connects
// them. Level and version boxes depend on each other through ApplyLevelRules; the TLS list and the
// warning below it through ShowCertificateGap.
class TfrOptOFTP2Sec final : public OptionPage {
public:
    TfrOptOFTP2Sec() {
        setMinimumHeight(600);
        auto* layout = new QVBoxLayout(this);

        auto* certificates = new QGroupBox(Q(Tr("OFTP2 certificates")));
        (new QVBoxLayout(certificates))->addWidget(&oftp2List_);
        layout->addWidget(certificates, 1);

        auto* tls = new QGroupBox(Q(Tr("TLS settings")));
        auto* form = new QFormLayout(tls);
        // The list spans the group below its label, as wide as the OFTP2 list above, so that its headings show whole.
        form->addRow(new QLabel(Q(Tr("TLS certificate:"))));
        form->addRow(&tlsList_);
        form->addRow(&withoutCertificate_);
        {
            // Icon and text live in one widget, so that ShowCertificateGap can show or hide the
            // whole warning with a single call.
            auto* row = new QHBoxLayout(&withoutCertificate_);
            row->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel;
            const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
            icon->setPixmap(Icon(Ico::warning).pixmap(size, size));
            row->addWidget(icon, 0, Qt::AlignTop);
            auto* text = new QLabel(Q(TlsWithoutCertificateWarning()));
            // Keeps Qt from reading anything in the text as markup.
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            row->addWidget(text, 1);
        }
        // Filled from kLevels in order, so a position in the box is also an index into kLevels;
        // loading, saving and the rules rely on that.
        for (const TQX5TLSSecurityLevel level : kLevels)
            level_.addItem(Q(SecurityLevelToDescription(level)));
        auto* details = new QPushButton(Q(Tr("Show security details")));
        auto* levelRow = new QHBoxLayout;
        levelRow->addWidget(&level_);
        levelRow->addWidget(details);
        levelRow->addStretch();
        form->addRow(Q(Tr("Security level:")), levelRow);
        requireClientCert_.setText(Q(Tr("Clients must send a certificate")));
        form->addRow(Q(Tr("Client authentication:")), &requireClientCert_);
        tls10_.setText(Q(Tr("TLS 1.0 (not recommended)")));
        tls11_.setText(Q(Tr("TLS 1.1 (not recommended)")));
        tls12_.setText(Q(Tr("TLS 1.2")));
        tls13_.setText(Q(Tr("TLS 1.3")));
        auto* versions = new QVBoxLayout;
        // Newest first, as on the AS2 page and the partner form.
        for (QCheckBox* box : {&tls13_, &tls12_, &tls11_, &tls10_})
            versions->addWidget(box);
        form->addRow(Q(Tr("TLS versions:")), versions);
        layout->addWidget(tls, 1);

        auto* oftp2 = new QGroupBox(Q(Tr("OFTP2 settings")));
        saveSigned_.setText(Q(Tr("Save copy of signed data")));
        (new QVBoxLayout(oftp2))->addWidget(&saveSigned_);
        layout->addWidget(oftp2);

        // A change in either list marks the page as changed and updates the warning at once,
        // without waiting for a save.
        for (TfrSimpleCertList* list : {&oftp2List_, &tlsList_})
            list->onChange = [this] {
                ShowCertificateGap();
                Changed();
            };
        oftp2List_.useMandant = true;
        oftp2List_.addCertWizTitle = Tr("Import OFTP2 certificate");
        oftp2List_.addCertWizDescription = Tr("Select which way you want to import an own OFTP2 certificate. The "
                                              "certificate must contain a private key!");
        tlsList_.addCertWizTitle = Tr("Import TLS server certificate");
        tlsList_.addCertWizDescription = Tr("Select which way you want to import your own TLS server certificate. The "
                                            "certificate must contain a private key!");
        tlsList_.setMinimumHeight(150);

        Bind(saveSigned_, kSaveSigned);
        Bind(requireClientCert_, kTLSClientCert);
        Bind(tls10_, kTLS10);
        Bind(tls11_, kTLS11);
        Bind(tls12_, kTLS12);
        Bind(tls13_, kTLS13);
        // The level is stored as a word but shown as a position, so it needs its own load and save
        // functions. The two certificate lists are loaded along with it; their saving happens in
        // Saving.
        Bind({.load =
                  [this] {
                      // Both lists run in the same mode and differ in the item and usages they are
                      // given, which keeps the line certificate apart from the others.
                      oftp2List_.InitFrame(TSimpleCertListMode::sclmOFTP2Own, CertID(cert_item::kOftp2, kOftp2Usages));
                      tlsList_.InitFrame(TSimpleCertListMode::sclmOFTP2Own,
                                         CertID(cert_item::kOftp2Tls, {TCertUsage::cuOFTP2_TLS}));
                      // Setting the stored level is not a change by the user. Without the blocker
                      // it would run the handler below and mark the page as changed while loading;
                      // Loaded applies the rules instead.
                      const QSignalBlocker block(level_);
                      level_.setCurrentIndex(LevelPosition(Settings().Get(kTLSLevel)));
                  },
              .save =
                  [this](std::vector<SettingChange>& changes) {
                      // With nothing selected the index is -1, which the clamp turns into 0, that
                      // is tlHigh.
                      changes.push_back({std::string(kTLSLevel.path),
                                         SecurityLevelToString(kLevels[std::clamp(level_.currentIndex(), 0, 3)])});
                  }});
        // Connected for changes by the user: the version boxes follow the new level, and the page
        // counts as changed.
        connect(&level_, &QComboBox::currentIndexChanged, this, [this] {
            ApplyLevelRules();
            Changed();
        });
        connect(details, &QPushButton::clicked, this, [this] { ShowDetails(); });
    }

    // The ticks are passed by position, so their order must match the fields of TlsVersionChoice.
    bool ValidateInput() override {
        return ValidateTlsVersions({tls10_.isChecked(), tls11_.isChecked(), tls12_.isChecked(), tls13_.isChecked()});
    }

    QComboBox& Level() { return level_; }

protected:
    // The bound boxes show the stored values as they are; the rules then clear and disable the
    // versions that the level does not allow.
    void Loaded() override {
        ApplyLevelRules();
        ShowCertificateGap();
    }
    // The lists write their certificates themselves, so nothing is added to the list of setting
    // changes.
    void Saving(std::vector<SettingChange>&) override {
        oftp2List_.Save();
        tlsList_.Save();
    }

private:
    /// The TLS listener takes no calls without a certificate of its own: the page says so while the list has none.
    void ShowCertificateGap() { withoutCertificate_.setVisible(!tlsList_.HasCertFor(TCertUsage::cuOFTP2_TLS)); }

    /// TLS 1.1 only below "Default", TLS 1.0 only at "Insecure"; switching back brings the stored choice back.
    void ApplyLevelRules() {
        // tlHigh and tlDefault allow neither old version, tlCompatible allows TLS 1.1, and
        // tlInsecure allows both.
        const TQX5TLSSecurityLevel level = kLevels[std::clamp(level_.currentIndex(), 0, 3)];
        const bool allow11 = level == tlCompatible || level == tlInsecure;
        const bool allow10 = level == tlInsecure;
        tls11_.setEnabled(allow11);
        // The choice is read from the settings because the box cannot remember it: a stricter
        // level has already cleared its tick.
        tls11_.setChecked(allow11 && Settings().Get(kTLS11));
        tls10_.setEnabled(allow10);
        tls10_.setChecked(allow10 && Settings().Get(kTLS10));
        tls12_.setEnabled(true);
        tls13_.setEnabled(true);
    }

    // Describes what the page shows now, saved or not. The ticked versions go into the endpoint
    // first, then the chosen level is applied to it, and the result is listed line by line in a
    // modal viewer.
    void ShowDetails() {
        TlsEndpoint endpoint;
        AddCheckedVersions(endpoint, {&tls10_, &tls11_, &tls12_, &tls13_});
        ApplySecurityLevel(kLevels[std::clamp(level_.currentIndex(), 0, 3)], endpoint);
        std::string text;
        for (const std::string& line :
             SecurityDetails(endpoint, requireClientCert_.isChecked(), Tr("Detailed OFTP2 server security settings")))
            text += line + "\n";
        TextViewer viewer(this);
        viewer.setWindowTitle(Q(Tr("OFTP2 server security details")));
        viewer.SetText(text);
        viewer.SetReadOnly(true);
        viewer.exec();
    }

    // The layouts make these members children of other widgets. They are destroyed before the
    // QWidget base deletes its children, and a destroyed widget leaves its parent, so none is
    // deleted twice.
    TfrSimpleCertList oftp2List_;
    TfrSimpleCertList tlsList_;
    QWidget withoutCertificate_;
    QComboBox level_;
    QCheckBox requireClientCert_;
    QCheckBox tls10_;
    QCheckBox tls11_;
    QCheckBox tls12_;
    QCheckBox tls13_;
    QCheckBox saveSigned_;
};

} // namespace

// Returns true if the settings may be saved. No version at all is refused outright; the doubtful
// choices are put to the user and may be confirmed.
bool ValidateTlsVersions(const TlsVersionChoice& choice) {
    if (!choice.tls10 && !choice.tls11 && !choice.tls12 && !choice.tls13) {
        MyWin().ShowError(Tr("At least one TLS version must be enabled"));
        return false;
    }
    // Asked even when newer versions are ticked too. After a Yes the checks below still run, so
    // TLS 1.0 with 1.2 brings one question, while TLS 1.0 with 1.1 alone brings two.
    if (choice.tls10 &&
        Ask(Tr("Insecure settings"), Tr("Using TLS 1.0 is considered insecure.\r\nSave settings anyway?"),
            TMsgDlgType::mtWarning) != TModalResult::mrYes)
        return false;
    // TLS 1.2 meets the recommendation, so neither of the questions below applies.
    if (choice.tls12)
        return true;
    // Here TLS 1.2 is off, and the concern is partners that cannot speak 1.3 yet rather than weak
    // encryption.
    if (choice.tls13)
        return Ask(Tr("Confirm TLS settings"),
                   Tr("TLS 1.3 may not be supported by all partners. If you are unsure if all your OFTP2 partners "
                      "support TLS 1.3 it is recommended to also enable TLS 1.2 as the OFTP2 guidelines recommend "
                      "using at least TLS 1.2.\r\nSave settings anyway?"),
                   TMsgDlgType::mtConfirmation) != TModalResult::mrCancel;
    // Reached only when TLS 1.1, TLS 1.0 or both are the sole versions ticked.
    return Ask(Tr("Insecure settings"),
               Tr("OFTP2 guidelines recommend using at least TLS 1.2.\r\nSave settings anyway?"),
               TMsgDlgType::mtWarning) == TModalResult::mrYes;
}

// Describes the page for the options tree, below the entry "OFTP". The captions are functions, so
// they are translated when asked for, and each call of createFrame makes a new page.
OptionSheet Oftp2SecurityOptionSheet() {
    return {.id = "OFTP2SEC",
            .parentId = "OFTP",
            .sortOrder = 0,
            .caption = [] { return Tr("OFTP2 security settings"); },
            .treeCaption = [] { return Tr("Security"); },
            .image = Ico::certificate,
            .createFrame = [] { return std::make_unique<TfrOptOFTP2Sec>(); }};
}

} // namespace qx5
