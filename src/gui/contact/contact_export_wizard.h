#pragma once

#include "partners/mandant_manager.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>

class QCheckBox;

namespace qx5 {

class WizardCaption;

/// How the own contact data leave: as the plain-text contact sheet or as a PDX file for partners.
enum class ContactExportMode { scdPlainText, scdOFTP2XML };

/// The name proposed for a PDX file, from the station information of the own ID that is its SFID.
std::string ProposedPDXFileName(const TMandant& sfid);
/// "Finish" needs a password and at least one connection type.
inline bool ContactExportComplete(const std::string& password, bool tcp, bool tls) {
    return !password.empty() && (tcp || tls);
}

/// "Export contact data": collects what the export needs and writes nothing itself.
class ContactExportWizard final : public QDialog {
public:
    explicit ContactExportWizard(QWidget* owner = nullptr);

    ContactExportMode SelectMode() const { return mode_; }
    const Path& FileName() const { return fileName_; }
    std::string GetPassword() const;
    int GetSSIDIdx() const;
    int GetSFIDIdx() const;
    bool GetTCP() const;
    bool GetTLS() const;

    /// The save dialog; a test answers in its place.
    std::function<std::optional<Path>(QWidget* owner, const std::string& proposed)> chooseFile;

    QPushButton& PlainText() { return *plainText_; }
    QPushButton& PDXFile() { return *pdxFile_; }
    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QLineEdit& Password() { return *password_; }
    QCheckBox& TCP() { return *tcp_; }
    QCheckBox& TLS() { return *tls_; }
    QComboBox& OwnSFID() { return *sfid_; }

private:
    void ShowMethodPage();
    void ShowPDXPage();
    void UpdateFinish();
    void Finish();

    WizardCaption* caption_;
    QStackedWidget* pages_;
    QPushButton* plainText_;
    QPushButton* pdxFile_;
    QLineEdit* password_;
    QComboBox* ssid_;
    QComboBox* sfid_;
    QCheckBox* tls_;
    QCheckBox* tcp_;
    QPushButton* back_;
    QPushButton* next_;
    ContactExportMode mode_ = ContactExportMode::scdPlainText;
    Path fileName_;
};

} // namespace qx5
