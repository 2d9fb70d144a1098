#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "gui/engpart/engpart_controls.h"
#include "gui/engpart/engpart_site_controls.h"

#include <QDialog>

class QTabWidget;

namespace qx5 {

/// The first setup of a partner's ENGPART profile on three short pages: the partner's first company and location,
/// its first contact, and the own settings and ENGDAT choices used with it.
class TEngpartDlg2 final : public QDialog {
public:
    explicit TEngpartDlg2(QWidget* parent = nullptr);
    ~TEngpartDlg2() override;

    /// Shows the partner's profile from `file` (a new one when there is none) and saves it there on OK. False when
    /// cancelled, or when a profile is there but cannot be used (the operator is told, and it stays as it is).
    bool ShowEngpart2(const Path& file);

    void accept() override;
    QTabWidget& Pages() const { return *pages_; }

private:
    QWidget* BuildAddressPage();
    QWidget* BuildContactPage();
    QWidget* BuildSettingsPage();
    void EnableVersion3();
    void Store();

    Path fileName;
    engpart::Empfaenger em;
    engpart::Absender ownData;
    QTabWidget* pages_;
    RecordFields company_;
    RecordFields site_;
    RecordFields contact_;
    RadioChoice version_;
    EngdatSiteControls engdat_;
    KompressionControls kompression_;
    QLineEdit* partnerId_ = nullptr;
};

} // namespace qx5
