#pragma once

#include "engdat/engpart/engpart_incoming_list.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/widgets/translated_texts.h"

#include <QMainWindow>

class QAction;
class QListWidget;

namespace qx5 {

/// The ENGPART manager: the received ENGDAT packages and ENGPART sheets, each to be evaluated or deleted, and the
/// administration of the own and the partners' ENGPART data. The list is saved after every change.
class TMainEngpart final : public QMainWindow, public EngpartAdminHost {
public:
    explicit TMainEngpart(QWidget* parent = nullptr);
    ~TMainEngpart() override;

    /// Takes entries that a pick-up found: they are listed and saved, and the window shows.
    void AddReceived(const std::vector<engpart::EngpartLine>& lines);

    /// Lists the entries again, without those whose ENGDAT file has gone.
    void ShowMainEng();
    /// Deletes the selected entry.
    void DeleteLine();
    /// An ENGPART sheet is read into its partner's data, an ENGDAT package opens in the evaluation viewer.
    void Evaluate();
    void SpeedOwnDataClick();
    void SpeedPartnerClick();

    /// Reads a sheet into the partner's data after asking whether the existing data are overwritten. False when
    /// the operator cancelled or the sheet could not be read, which is reported; the data then stay as they were.
    bool ReadSheetForPartner(const Path& sheet, const std::string& keyCode) override;
    QWidget* DialogOwner() override { return this; }

    QListWidget& List() { return *list_; }
    const engpart::EngpartIncomingList& Entries() const { return entries_; }
    QAction& DeleteAction() { return *delete_; }
    QAction& EvaluateAction() { return *evaluate_; }
    QAction& PartnerAction() { return *partner_; }
    QAction& OwnDataAction() { return *ownData_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildCommands();
    void LoadList();
    void SaveList();
    void UpdateCommands();
    std::optional<std::size_t> Selected() const;

    engpart::EngpartIncomingList entries_;
    TranslatedTexts texts_;
    QListWidget* list_;
    QAction* ownData_ = nullptr;
    QAction* partner_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* evaluate_ = nullptr;
};

} // namespace qx5
