/*
 * Shows, checks and stores the PDX and OFTP2 preferences on one option page. Controls are tied to
 * their settings through Bind: load fills a control, and save appends its value to the list of
 * changes. The cipher controls pass through CipherChoice, which LoadCipherChoice makes from the
 * stored texts, ShowCiphers displays, Ciphers reads back and SaveCipherChoice turns into texts
 * again. ValidateInput checks what spans several controls, using the boxes that Secured has
 * collected, and the length of the password.
 */
#include "gui/contact/pdx_preferences_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {

// With primary 3, index 2 is set and the other marks stay as they are; with 0, all are set. The
// value must lie between 0 and 7, because it is used as an index without a check: LoadCipherChoice
// refuses higher ones, and the page's drop-down list has just these eight positions.
void CipherChoice::ApplyPrimary() {
    if (primary == 0)
        accepted.fill(true);
    else
        accepted[primary - 1] = true;
}

CipherChoice LoadCipherChoice(const std::string& primary, const std::string& suites) {
    CipherChoice choice;
    // Text that is no number and negative numbers both count as no primary: "03" gives 3, "abc"
    // and "-2" give 0. Only a number above 7, such as "8", is an error, and it must be caught
    // before ApplyPrimary indexes with it.
    choice.primary = std::max(StrToIntDef(Trim(primary), 0), 0);
    if (choice.primary > CipherChoice::kSuites)
        throw Exception(Tr("Illegal chiper suite value"));
    const TOFTP2CipherSuites stored = StringToOFTP2Ciphers(suites, true);
    for (int suite = 1; suite <= CipherChoice::kSuites; ++suite)
        choice.accepted[suite - 1] = stored.Contains(static_cast<TOFTP2CipherSuite>(suite));
    // Comes after the loop, which would otherwise overwrite it: a primary that is missing from the
    // stored list is accepted all the same, and without a primary the stored list has no effect.
    choice.ApplyPrimary();
    return choice;
}

StoredCipherChoice SaveCipherChoice(const CipherChoice& choice) {
    // Two empty texts are enough here: loading them gives primary 0, and ApplyPrimary then accepts
    // every suite again.
    if (choice.primary == 0)
        return {};
    // Codes are listed by rising suite number, the primary among them even if it is not marked.
    // Primary 2 with 1 and 5 accepted is stored as "02" and "01,02,05".
    std::vector<std::string> codes;
    for (int suite = 1; suite <= CipherChoice::kSuites; ++suite)
        if (choice.accepted[suite - 1] || suite == choice.primary)
            codes.push_back(OFTP2CipherToString(static_cast<TOFTP2CipherSuite>(suite)));
    return {OFTP2CipherToString(static_cast<TOFTP2CipherSuite>(choice.primary)),
            JoinStrings(codes, std::string_view(","))};
}

namespace {

constexpr std::size_t kPasswordWidth = 8;

class PDXPreferencesPage final : public OptionPage {
public:
    PDXPreferencesPage() {
        auto* session = new QGroupBox(Q(Tr("Session preferences")));
        auto* sessionForm = new QFormLayout(session);
        sessionForm->addRow(Q(Tr("Secure authentication")), Usage(kPDXSecureAuthentication));
        // "None" takes position 0, so suite n stands at position n of the drop-down list but in
        // row n - 1 of the check list. Ciphers, ShowCiphers and ValidateInput rely on this.
        primary_.addItem(Q(Tr("None")));
        for (int suite = 1; suite <= CipherChoice::kSuites; ++suite) {
            const QString name = Q(OFTP2ChiperDescription(static_cast<TOFTP2CipherSuite>(suite)));
            primary_.addItem(name);
            auto* item = new QListWidgetItem(name, &ciphers_);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Unchecked);
        }
        // All seven at once: the list is short, and a scroll bar would hide which are accepted.
        ciphers_.setFixedHeight(ciphers_.sizeHintForRow(0) * CipherChoice::kSuites + 2 * ciphers_.frameWidth());
        sessionForm->addRow(Q(Tr("Primary cipher")), &primary_);
        sessionForm->addRow(Q(Tr("Cipher suites")), &ciphers_);

        auto* inbound = new QGroupBox(Q(Tr("Inbound file preferences")));
        auto* inboundForm = new QFormLayout(inbound);
        inboundForm->addRow(Q(Tr("Encrypted files")), Secured(Usage(kPDXEncryptedInbound)));
        inboundForm->addRow(Q(Tr("Signed files")), Secured(Usage(kPDXSignedInbound)));
        inboundForm->addRow(Q(Tr("Compressed files")), Usage(kPDXCompressedInbound));
        inboundForm->addRow(Q(Tr("Send signed EERPs")), Usage(kPDXSignedEERPsInbound));

        auto* outbound = new QGroupBox(Q(Tr("Outbound file preferences")));
        auto* outboundForm = new QFormLayout(outbound);
        outboundForm->addRow(Q(Tr("Encrypted files")), Secured(Usage(kPDXEncryptedOutbound)));
        outboundForm->addRow(Q(Tr("Signed files")), Secured(Usage(kPDXSignedOutbound)));
        outboundForm->addRow(Q(Tr("Compressed files")), Usage(kPDXCompressedOutbound));
        outboundForm->addRow(Q(Tr("Require signed EERPs")), Usage(kPDXSignedEERPsOutbound));

        auto* general = new QGroupBox(Q(Tr("General settings")));
        auto* generalForm = new QFormLayout(general);
        importAll_.setText(Q(Tr("Enabled")));
        generalForm->addRow(Q(Tr("Always import all substations")), &importAll_);
        // A secret: never shown in the clear.
        password_.setEchoMode(QLineEdit::Password);
        generalForm->addRow(Q(Tr("Default password")), &password_);

        // Inbound and outbound side by side: the page fits a window of 1024 by 768 without scrolling.
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(session);
        auto* files = new QHBoxLayout;
        files->addWidget(inbound);
        files->addWidget(outbound);
        layout->addLayout(files);
        layout->addWidget(general);
        layout->addStretch();
        // Called after all rows are added, because only labels that exist by then are measured.
        // Session and general settings stand in one column and share a width; the two file groups
        // stand side by side and share another.
        AlignLabels({sessionForm, generalForm});
        AlignLabels({inboundForm, outboundForm});

        Bind(importAll_, kPDXImportAllSubstations);
        Bind({.load = [this] { password_.setText(Q(Settings().Get(kPDXDefaultPassword))); },
              .save =
                  [this](auto& changes) {
                      changes.push_back(
                          TSettingsManager::Change(kPDXDefaultPassword, Trim(password_.text().toStdString())));
                  }});
        // Primary and accepted suites are two settings but one choice, so they are loaded and
        // saved together.
        Bind({.load =
                  [this] {
                      ShowCiphers(
                          LoadCipherChoice(Settings().Get(kPDXPrimaryCipherSuite), Settings().Get(kPDXCipherSuites)));
                  },
              .save =
                  [this](auto& changes) {
                      const StoredCipherChoice stored = SaveCipherChoice(Ciphers());
                      changes.push_back(TSettingsManager::Change(kPDXPrimaryCipherSuite, stored.primary));
                      changes.push_back(TSettingsManager::Change(kPDXCipherSuites, stored.suites));
                  }});
        // textEdited reports typing only, so the setText of the load above does not mark the page
        // as changed.
        connect(&password_, &QLineEdit::textEdited, this, [this] { Changed(); });
        // A new primary adds its own mark and leaves the rest: going from 2 to 3 checks 3 and
        // keeps 2 checked, which can now be unchecked. Going to "None" checks all seven.
        // ShowCiphers blocks the signals of both controls, so this handler is not entered again
        // and has to report the change itself.
        connect(&primary_, &QComboBox::currentIndexChanged, this, [this] {
            CipherChoice choice = Ciphers();
            choice.ApplyPrimary();
            ShowCiphers(choice);
            Changed();
        });
        connect(&ciphers_, &QListWidget::itemChanged, this, [this] { Changed(); });
    }

    /// An encrypted or signed file names its cipher suite, and a partner made from our setup document has none
    /// unless the document proposes one; such files would then be refused with "Cipher suite not supported".
    bool ValidateInput() override {
        const auto required = [](const QComboBox* box) {
            return box->currentIndex() == static_cast<int>(TOFTPUsageCode::ouRequired);
        };
        // The boxes looked at are those for encrypted and signed files, inbound and outbound.
        // Optional or preferred usage passes without a primary cipher; one "required" among the
        // four is enough to refuse.
        if (primary_.currentIndex() == 0 && std::ranges::any_of(secured_, required)) {
            MyWin().ShowError(Tr("You must select a primary cipher when encrypted or signed files are required."));
            primary_.setFocus();
            return false;
        }
        // It becomes the own password of partners, which OFTP limits to eight characters.
        if (ToAnsi(Trim(password_.text().toStdString())).size() > kPasswordWidth) {
            MyWin().ShowError(
                Format(Tr("The password must not be longer than %d characters."), static_cast<int>(kPasswordWidth)));
            password_.setFocus();
            return false;
        }
        return true;
    }

    QComboBox& Primary() { return primary_; }
    QListWidget& CipherList() { return ciphers_; }
    QLineEdit& Password() { return password_; }

private:
    /// A list of the four usages, whose positions are their values, bound to a setting that holds the usage's word.
    QComboBox* Usage(const Setting<std::string>& setting) {
        auto* box = new QComboBox(this);
        for (const auto usage : {TOFTPUsageCode::ouForbidden, TOFTPUsageCode::ouOptional, TOFTPUsageCode::ouPreferred,
                                 TOFTPUsageCode::ouRequired})
            box->addItem(Q(OFTPUsageToString(usage)));
        // Box and setting are captured by copy, because both functions run long after this method
        // has returned and its reference parameter is gone.
        Bind({.load =
                  [box, setting] {
                      TOFTPUsageCode usage = TOFTPUsageCode::ouOptional;
                      try {
                          usage = XMLStrToOFTP2Usage(Settings().Get(setting));
                      } catch (const EConvertError&) {
                          // An unknown word shows the default, which saving then stores.
                      }
                      box->setCurrentIndex(static_cast<int>(usage));
                  },
              .save =
                  [box, setting](auto& changes) {
                      changes.push_back(TSettingsManager::Change(
                          setting, OFTPUsageToXMLStr(static_cast<TOFTPUsageCode>(box->currentIndex()))));
                  }});
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
        return box;
    }

    /// One label width for all groups, so that their controls stand in one column.
    static void AlignLabels(std::initializer_list<QFormLayout*> forms) {
        // Rows without a label widget are passed over. The widest label sets the measure: with
        // hints of 80 and 120, both labels get a minimum width of 120.
        std::vector<QWidget*> labels;
        for (QFormLayout* form : forms)
            for (int row = 0; row < form->rowCount(); ++row)
                if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                    labels.push_back(item->widget());
        int width = 0;
        for (const QWidget* label : labels)
            width = std::max(width, label->sizeHint().width());
        for (QWidget* label : labels)
            label->setMinimumWidth(width);
    }

    /// A usage of encrypted or signed files, which need a cipher suite.
    QComboBox* Secured(QComboBox* box) {
        // Hands the box back, so that the call can wrap Usage while a form row is being added.
        secured_.push_back(box);
        return box;
    }

    CipherChoice Ciphers() const {
        // Reads the controls as they stand, without applying the primary; the handler of the
        // drop-down list does that afterwards.
        CipherChoice choice{.primary = primary_.currentIndex()};
        for (int row = 0; row < CipherChoice::kSuites; ++row)
            choice.accepted[row] = ciphers_.item(row)->checkState() == Qt::Checked;
        return choice;
    }

    /// The primary suite is checked and drawn bold, and cannot be unchecked; without one, neither can any.
    void ShowCiphers(const CipherChoice& choice) {
        // Both controls stay silent while they are filled. Otherwise the new position would call
        // the handler that calls this method, and each check mark would report a change, even
        // during loading.
        const QSignalBlocker blockPrimary(primary_);
        const QSignalBlocker blockList(ciphers_);
        primary_.setCurrentIndex(choice.primary);
        for (int row = 0; row < CipherChoice::kSuites; ++row) {
            QListWidgetItem& item = *ciphers_.item(row);
            item.setCheckState(choice.accepted[row] ? Qt::Checked : Qt::Unchecked);
            // An item that is not enabled keeps its mark visible but ignores clicks. With primary
            // 3 only the third row is locked; with none, all seven are.
            item.setFlags(choice.Checkable(row + 1) ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled
                                                    : Qt::ItemIsUserCheckable);
            QFont font = ciphers_.font();
            font.setBold(row + 1 == choice.primary);
            item.setFont(font);
        }
    }

    // These controls are members although layouts give them a parent widget. They are destroyed
    // before the base class deletes its children, and leave their parent as they go, so none is
    // deleted twice.
    QComboBox primary_;
    QListWidget ciphers_;
    QCheckBox importAll_;
    QLineEdit password_;
    // Not owned: the boxes belong to the widget tree.
    std::vector<QComboBox*> secured_;
};

} // namespace

// The captions are functions, so they are translated when asked for, and the page is built only
// when createFrame is called.
OptionSheet PDXPreferencesOptionSheet() {
    return {.id = "OFTP2PDXGLOBALPREFERENCES",
            .parentId = "OFTP",
            .caption = [] { return Tr("PDX settings and OFTP2 preferences"); },
            .treeCaption = [] { return Tr("PDX"); },
            .createFrame = [] { return std::make_unique<PDXPreferencesPage>(); }};
}

} // namespace qx5
