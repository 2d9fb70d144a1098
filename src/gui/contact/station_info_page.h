#pragma once

#include "gui/contact/station_rules.h"
#include "gui/options/option_sheets.h"

#include <QTreeWidget>

namespace qx5 {

/// Asks for an Odette ID: with `preset` empty for a new station, else to change that one. None when cancelled.
/// The query dialog of the Odette ID frame by default; tests answer in its place.
using OdetteIdQuery =
    std::function<std::optional<std::string>(QWidget* owner, const std::string& caption, const std::string& preset)>;
OdetteIdQuery& StationIdQuery();

/// "PDX station information": the own Odette IDs with the station data and contacts that setup documents announce.
/// It works on copies, which saving writes into the own-ID list.
class StationInfoPage final : public OptionPage {
public:
    StationInfoPage();
    ~StationInfoPage() override;

    bool ValidateInput() override;
    void BeforeExit() override;
    void BeforeShow(QToolBar& bar) override;

    const std::vector<TMandant>& Stations() const { return stations_; }
    QTreeWidget& Tree() { return *tree_; }
    /// The row of a station (`contact` none) or of one of its contacts.
    QTreeWidgetItem* RowOf(std::size_t station, std::optional<std::size_t> contact, int row) const;
    QTreeWidgetItem* HeadingOf(std::size_t station) const;
    /// Writes an edited value, as leaving the row's editor does.
    void SetRowValue(QTreeWidgetItem& item, const std::string& value);
    void UpdateActions();

    QAction& AddContact() { return *addContact_; }
    QAction& EditSSID() { return *editSSID_; }
    QAction& DeleteItem() { return *delete_; }

    void AddStationExecute();
    void AddContactExecute();
    void EditSSIDExecute();
    void DeleteExecute();

private:
    class Editors;
    struct Place {
        int station = -1;
        int contact = -1; ///< -1 for the station's own rows
        int row = -1;     ///< -1 for a heading or a contact node
    };
    static Place PlaceOf(const QTreeWidgetItem& item);

    void LoadStations();
    QTreeWidgetItem* AddStationItems(std::size_t station);
    QTreeWidgetItem* AddContactItems(QTreeWidgetItem& heading, std::size_t station, std::size_t contact);
    std::optional<std::string> AskForID(const std::string& caption, const std::string& preset);
    void SelectRow(QTreeWidgetItem* item);
    void Renumber(QTreeWidgetItem& heading, std::size_t station);

    QTreeWidget* tree_;
    QAction* addStation_;
    QAction* addContact_;
    QAction* editSSID_;
    QAction* delete_;
    std::vector<TMandant> stations_;
};

OptionSheet StationInfoOptionSheet();

} // namespace qx5
