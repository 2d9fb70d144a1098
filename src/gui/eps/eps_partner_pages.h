#pragma once

#include "gui/partner_edit/edit_page_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <array>

namespace qx5 {

/// "General": whether the partner is enabled, its name, the eight parameters its scripts get, and the first line of
/// its notes.
class TfrEPSPartner_Main final : public TfrPartnerEditPage {
public:
    explicit TfrEPSPartner_Main(QWidget* parent = nullptr);
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void OnChangeNotification(TfrPartnerEditPage& sender, const TPartnerChange& change) override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QCheckBox& Active() { return active_; }
    QLineEdit& Description() { return description_; }
    QLineEdit& Parameter(int index) { return params_[index]; }
    QLineEdit& FirstNotesLine() { return firstNotesLine_; }

private:
    QCheckBox active_;
    QLineEdit description_;
    std::array<QLineEdit, 8> params_;
    QLineEdit firstNotesLine_;
};

/// "Inbound": the folder that the scheduler watches, its mask, the character set, the prefilter and the script.
class TfrEPSPartnerIncoming final : public TfrPartnerEditPage {
public:
    explicit TfrEPSPartnerIncoming(QWidget* parent = nullptr);
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QLineEdit& Folder() { return folder_; }
    QLineEdit& FileMask() { return fileMask_; }
    QCheckBox& Ebcdic() { return ebcdic_; }
    QComboBox& Filter() { return filter_; }
    QComboBox& Script() { return script_; }

private:
    QLineEdit folder_, fileMask_;
    QCheckBox ebcdic_;
    QComboBox filter_, script_;
};

/// "Outbound": the folder and mask of what is sent, the character set and the script.
class TfrEPSPartner_Outgoing final : public TfrPartnerEditPage {
public:
    explicit TfrEPSPartner_Outgoing(QWidget* parent = nullptr);
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QLineEdit& Folder() { return folder_; }
    QLineEdit& FileMask() { return fileMask_; }
    QCheckBox& Ebcdic() { return ebcdic_; }
    QComboBox& Script() { return script_; }

private:
    QLineEdit folder_, fileMask_;
    QCheckBox ebcdic_;
    QComboBox script_;
};

/// The EPS pages, and the notes page, for partners served by scripts.
void RegisterEPSPartnerPages(TPartnerEditPages& pages);

} // namespace qx5
