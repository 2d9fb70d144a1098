#pragma once

#include "gui/engpart/engpart_dlg0.h"
#include "gui/engpart/engpart_site_controls.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace qx5 {

/// A partner's company profile: the partner's data as its sheet gave them, the ENGDAT settings and compression used
/// with each of its locations, and the own IDs and compression used towards it for each own company and location.
class TEngpartDlgPartner final : public TEngpartDlg0 {
public:
    explicit TEngpartDlgPartner(QWidget* parent = nullptr);
    ~TEngpartDlgPartner() override;

    /// Shows the partner's profile from `file` and saves it there on OK. False when cancelled, or when the partner's
    /// or the own profile is there but cannot be used (the operator is told, and the files stay as they are).
    bool ShowEngpartPartner(const Path& file);

    void accept() override;
    void reject() override;

private:
    QWidget* BuildOwnSettingsPage();
    QWidget* BuildEngdatPage();
    void CopyStandortToScreen(std::size_t index) override;
    void CopyScreenToStandort() override;
    void ShowOwnPlant(int index);
    void ShowOwnLocation(int index);
    void SaveOwnSettings();
    engpart::OwnSettingsPlant* OwnPlant();
    engpart::OwnSettingsLoc* OwnLocation();
    void ApplyEngdatToAll();

    Path Filename;
    engpart::Empfaenger EM;
    engpart::Absender ownData;
    int aktPlant = -1;
    int aktLocation = -1;

    QLineEdit* compPartner_;
    QLineEdit* keyModePartner_;
    QPlainTextEdit* keysPartner_;
    QComboBox* ownPlant_;
    QLineEdit* ownIdPlant_;
    QListWidget* ownLocations_;
    QLineEdit* ownId_;
    KompressionControls ownKompression_;
    EngdatSiteControls engdat_;
};

} // namespace qx5
