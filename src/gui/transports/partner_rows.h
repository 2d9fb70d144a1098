#pragma once

#include "gui/partner_edit/partner_edit_page.h"
#include "security/certdb/cert_usage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

class QFormLayout;
class QVBoxLayout;

namespace qx5 {

class TfrSimpleCertList;

/// The rows that the general pages of the transports share: name, the two local folders and "Partner enabled". For
/// a new partner the folders follow the name until the operator edits one of them.
class PartnerGeneralRows {
public:
    struct Widths {
        int name;
        int folder;
    };

    PartnerGeneralRows(QWidget& page, QFormLayout& form, Widths widths);

    /// Proposes a free name from `baseName`, and folders for it.
    void InitNew(const std::string& baseName);
    void Load(const TPartnerDB& partner);
    void Save(TPartnerDB& partner) const;

    /// The errors of the common rows, in the order of the pages: name, its uniqueness, the two folders.
    void Validate(EditProblems& errors, const std::string& emptyNameText) const;

    QLineEdit name;
    QLineEdit dirIn;
    QLineEdit dirOut;
    QCheckBox enabled;
    std::string keyCode; ///< of the loaded partner, which the uniqueness checks leave out

private:
    void NameChanged();
    void ProposeFolders(const std::string& name);

    Widths widths_;
    bool folderLock_ = true;
};

/// The three roles of an SFTP or FTP partner, as radio buttons. `Mode` is the transport's own enum of the three.
struct PartnerModeButtons {
    explicit PartnerModeButtons(QFormLayout& form);

    template <class Mode>
    void Show(Mode mode) {
        switch (mode) {
        case Mode::pmClient: client.setChecked(true); break;
        case Mode::pmServer: server.setChecked(true); break;
        case Mode::pmClientServer: clientServer.setChecked(true); break;
        }
    }
    template <class Mode>
    Mode Chosen() const {
        return server.isChecked() ? Mode::pmServer : clientServer.isChecked() ? Mode::pmClientServer : Mode::pmClient;
    }

    QRadioButton client;
    QRadioButton server;
    QRadioButton clientServer;
};

/// An error when the text does not fit a table field of `width` characters once stored in Windows-1252: the record
/// would otherwise keep only its beginning.
void CheckFits(EditProblems& errors, const QLineEdit& edit, int width, const std::string& what);

/// The edit's text without the spaces around it.
std::string Trimmed(const QLineEdit& edit);
/// A titled group appended to `layout`, with the form that takes its rows.
QFormLayout* Group(QVBoxLayout& layout, const std::string& caption);

/// Lets the page's lists be narrower than their longest entry, which their drop-downs still show whole, so that a
/// page fits the dialog.
void CompactLists(QWidget& page);

/// A remote folder as the transports keep it: trimmed, with "/" for "\", and one trailing "/" dropped.
std::string SanitizeRemotePath(std::string_view path);

/// What a partner certificate list lacks for a purpose; the pages' checks name the first that applies.
enum class CertGap { none, empty, noUsage, noneValid };
CertGap CertGapFor(const TfrSimpleCertList& list, TCertUsage usage);

/// The placeholder that stands in a password field while a password is stored.
inline constexpr std::string_view kStoredPasswordPlaceholder = "%%epovq%%";

/// While `edit` holds `placeholder`, the first key that would change its text (a character, Backspace, Delete or
/// Paste) empties it first, wherever the cursor stands: the placeholder never becomes part of a new password.
void ClearPlaceholderOnFirstKey(QLineEdit& edit, std::string_view placeholder);

} // namespace qx5
