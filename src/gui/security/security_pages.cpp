/*
 * Builds the option page that ties five check boxes to the security settings, and describes the
 * sheet under which it appears. Bind connects each box to its setting, and the page adds two rules
 * of its own: one box depends on another, and switching the trust lists on starts an update of
 * them once the settings are saved.
 */
#include "gui/security/security_pages.h"

#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/security/security_page_parts.h"
#include "platform/format.h"
#include "security/validation/security_settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The boxes of the validation sources and options.
class SecurityPage final : public OptionPage {
public:
    SecurityPage() {
        auto* sources = new QGroupBox(Q(Tr("Validation sources")));
        auto* sourceBoxes = new QVBoxLayout(sources);
        tsls_.setText(Q(Tr("Use TSLs (Trusted Service Status Lists)")));
        qx5Store_.setText(Q(Tr("Use !QX5 default issuer certificates")));
        windowsStore_.setText(Q(Tr("Use Windows certificate store")));
        odetteTslUnsecure_.setText(Q(Tr("Download Odette TSL via unsecure HTTP connection (not recommended!)")));
        for (QCheckBox* box : {&tsls_, &qx5Store_, &windowsStore_, &odetteTslUnsecure_})
            sourceBoxes->addWidget(box);
        auto* options = new QGroupBox(Q(Tr("Validation options")));
        auto* optionBoxes = new QVBoxLayout(options);
        revocation_.setText(Q(Tr("Mandatory revocation check")));
        optionBoxes->addWidget(&revocation_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(sources);
        layout->addWidget(options);
        layout->addStretch();

        // In the order in which they are written.
        Bind(tsls_, kUseTSL);
        Bind(odetteTslUnsecure_, kOdetteTSLUnsecure);
        Bind(qx5Store_, kUseQX5Store);
        Bind(windowsStore_, kUseWinStore);
        Bind(revocation_, kMandatoryRevocationCheck);
        // Toggling the box applies the same dependency as loading does, so Loaded must do nothing
        // but set the enabled state.
        connect(&tsls_, &QCheckBox::toggled, this, [this] { Loaded(); });
    }

private:
    void Loaded() override { odetteTslUnsecure_.setEnabled(tsls_.isChecked()); }
    // The stored setting must still be the old one here, as only the step from off to on counts:
    // on to on leaves the flag false, and so does switching off.
    void Saving(std::vector<SettingChange>&) override {
        switchingTslsOn_ = tsls_.isChecked() && !Settings().Get(kUseTSL);
    }
    void Saved() override {
        // The update waits until the new setting is stored. TslList gives null while there is no
        // certificate database, and then nothing is started.
        if (switchingTslsOn_)
            if (TTSLStoreList* list = TslList())
                list->Update({.forceDownload = false, .isInit = false});
    }

    // The boxes are members and also children of the group boxes. They are destroyed before the
    // QWidget base and leave their parents then, so they are not deleted twice.
    QCheckBox tsls_, qx5Store_, windowsStore_, odetteTslUnsecure_, revocation_;
    bool switchingTslsOn_ = false;
};

} // namespace

OptionSheet SecurityOptionSheet() {
    return {.id = "SecMain",
            .parentId = "QX5",
            .caption = [] { return Tr("Security"); },
            .image = Ico::certificate,
            .createFrame = [] { return std::make_unique<SecurityPage>(); }};
}

} // namespace qx5
