/*
 * Shows the own stations with their contacts as a tree of names and values that is edited in
 * place. The page works on its own list, stations_, filled from MandantManager on load and handed
 * to SaveStations on save. Every tree item carries a place (station, contact, row) that leads back
 * into this list; the delegate, SetRowValue and the commands all find their data through it.
 * Places must therefore agree with positions in the list: a deleted station is only marked and
 * hidden, while a deleted contact is erased and those after it are renumbered.
 */
#include "gui/contact/station_info_page.h"

#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/contact/station_id_dialog.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/icons.h"
#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "platform/format.h"
#include "platform/net/tcp_socket.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kPlaceRole = Qt::UserRole + 1;
constexpr std::string_view kWidthPath = "GUI|Main|Window|StationInfos";
constexpr std::chrono::seconds kResolveLimit{3};

/// Country names by ISO 3166 code, sorted by name.
const std::vector<std::pair<QString, QString>>& Countries() {
    // Built at the first call and kept, since every country shown or chosen searches it.
    static const auto countries = [] {
        std::vector<std::pair<QString, QString>> list;
        for (int value = 1; value <= QLocale::LastTerritory; ++value) {
            const auto territory = static_cast<QLocale::Territory>(value);
            const QString code = QLocale::territoryToCode(territory);
            // Territories without a two-letter code, such as the world as a whole, are left out.
            if (code.size() == 2)
                list.emplace_back(QLocale::territoryToString(territory), code);
        }
        std::ranges::sort(list);
        return list;
    }();
    return countries;
}

// Upper and lower case do not matter, so "de" finds the same name as "DE". A code that is not in
// the list is shown as it stands.
QString CountryName(const QString& code) {
    for (const auto& [name, known] : Countries())
        if (known.compare(code, Qt::CaseInsensitive) == 0)
            return name;
    return code;
}

// The way back from CountryName. Text that is no known name is returned unchanged, so the empty
// first entry of the drop-down list yields an empty code.
QString CountryCode(const QString& name) {
    for (const auto& [known, code] : Countries())
        if (known == name)
            return code;
    return name;
}

/// A common name names a host when it resolves soon enough; the look-up may go on unobserved.
bool ResolvesAsHost(const std::string& name) {
    if (IsDottedIPv4(name))
        return true;
    // The copy captured below shares its state with this source, so the timer thread can stop the
    // look-up. On return the jthread is destroyed first: that requests a stop through `answered`,
    // which wakes the sleep, and then joins. An answer after 50 ms thus returns at once instead of
    // waiting for the three seconds.
    std::stop_source stop;
    // Ends the look-up at the limit, or itself as soon as the look-up has answered.
    const std::jthread limit([stop](const std::stop_token& answered) mutable {
        if (SleepFor(kResolveLimit, answered))
            stop.request_stop();
    });
    return ResolveIPv4(name, stop.get_token()).error == 0;
}

// Column 1 gives "GUI|Main|Window|StationInfos|Sect1Width". Load and save both take the key from
// here.
std::string WidthKey(int column) {
    return Format("%s|Sect%dWidth", kWidthPath, column);
}

// Headings and contact nodes have row -1 and are never edited. A negative contact means that the
// row number belongs to the station's table, otherwise to the contact's.
TItemMode ModeOf(int contact, int row) {
    if (row < 0)
        return TItemMode::imStatic;
    return contact < 0 ? StationRow(static_cast<TStationPos>(row)).mode
                       : ContactRow(static_cast<TContactPos>(row)).mode;
}

} // namespace

namespace {

std::optional<std::string> AskOdetteID(QWidget* owner, const std::string& caption, const std::string& preset) {
    StationIdDialog dialog(owner, caption, preset);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Id();
}

} // namespace

// Returned by reference, so that the question can be replaced as a whole, for instance by a test
// that answers without a dialog. With an empty function, AskForID gives up at once.
OdetteIdQuery& StationIdQuery() {
    static OdetteIdQuery query = AskOdetteID;
    return query;
}

/// Puts the editor of its kind into a row's value; leaving it writes the value back through the page.
class StationInfoPage::Editors final : public QStyledItemDelegate {
public:
    explicit Editors(StationInfoPage& page) : QStyledItemDelegate(&page), page_(page) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const Place place = PlaceOf(*page_.tree_->itemFromIndex(index));
        const TItemMode mode = ModeOf(place.contact, place.row);
        // Returning null tells the view to open no editor: names in column 0 and static rows stay
        // as they are.
        if (index.column() != 1 || mode == TItemMode::imStatic)
            return nullptr;
        // The index must be noted before the signal goes out, because sizeHint compares with it
        // when the view asks for the new height. The cast is needed since Qt declares this method
        // const, but not the signal.
        if (mode == TItemMode::ImMemo) {
            // The row grows to several lines while the memo is open, so that it covers no other row.
            memo_ = index;
            Q_EMIT const_cast<Editors*>(this)->sizeHintChanged(index);
            return new QPlainTextEdit(parent);
        }
        if (mode == TItemMode::imComboBox) {
            auto* box = new QComboBox(parent);
            // The empty first entry stands for no country; setEditorData also falls back to it
            // when the value is not found.
            box->addItem(QString());
            for (const auto& [name, code] : Countries())
                box->addItem(name);
            return box;
        }
        auto* edit = new QLineEdit(parent);
        if (const auto limit = EditLimit(mode))
            // A stored value that is longer is not cut by opening it.
            edit->setMaxLength(std::max(*limit, static_cast<int>(index.data(Qt::EditRole).toString().size())));
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString value = index.data(Qt::EditRole).toString();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->setPlainText(value);
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(std::max(box->findText(value), 0));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(value);
    }

    // The value does not go straight into the model. SetRowValue writes it to the station or
    // contact and then shows what is stored there. Countries are turned back into their codes
    // first, because a station holds the code and only the tree shows the name.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            text = memo->toPlainText();
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            text = CountryCode(box->currentText());
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        page_.SetRowValue(*page_.tree_->itemFromIndex(index), text.toStdString());
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::destroyEditor(editor, index);
        // Editors of other rows close without any effect on the height. For the memo, the index is
        // cleared before the signal, so that the view then measures the row at its normal height.
        if (memo_ != index)
            return;
        memo_ = QPersistentModelIndex();
        Q_EMIT const_cast<Editors*>(this)->sizeHintChanged(index);
    }

    /// Rows as high as a drop-down list, so that the editors fit into them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), rowHeight_));
        // The neighbour in column 1 is compared, so that both cells of the row report the same
        // height.
        if (memo_.isValid() && memo_ == index.siblingAtColumn(1))
            size.setHeight(std::max(size.height(), MemoHeight(option.fontMetrics)));
        return size;
    }

    // The memo gets its full height even if the rectangle handed in still has that of a normal
    // row.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        QRect rect = option.rect;
        if (qobject_cast<QPlainTextEdit*>(editor))
            rect.setHeight(std::max(rect.height(), MemoHeight(editor->fontMetrics())));
        editor->setGeometry(rect);
    }

private:
    // Four lines and a margin of 8 pixels: a line height of 16 gives 72.
    static int MemoHeight(const QFontMetrics& metrics) { return metrics.height() * 4 + 8; }

    StationInfoPage& page_;
    int rowHeight_ = QComboBox().sizeHint().height();
    // Mutable because the delegate methods that set it are const in Qt. Being persistent, it
    // follows its row when others are removed and turns invalid when its own row goes.
    mutable QPersistentModelIndex memo_; ///< the value whose memo is open
};

StationInfoPage::StationInfoPage()
    : tree_(new QTreeWidget), addStation_(new QAction(this)), addContact_(new QAction(this)),
      editSSID_(new QAction(this)), delete_(new QAction(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({Q(Tr("Name")), Q(Tr("Value"))});
    tree_->setItemDelegate(new Editors(*this));
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setMinimumHeight(400);

    const auto set = [](QAction& action, const char* caption, const char* hint) {
        action.setText(Q(Tr(caption)));
        action.setToolTip(Q(Tr(hint)));
        action.setStatusTip(Q(Tr(hint)));
    };
    set(*addStation_, TrNoop("Add station"), TrNoop("Add a new station using another SSID/SFID"));
    set(*addContact_, TrNoop("Add contact"), TrNoop("Add a new contact."));
    set(*editSSID_, TrNoop("Edit SSID/SFID"), TrNoop("Edit SSID/SFID of the selected station"));
    set(*delete_, TrNoop("Delete station or contact"), TrNoop("Delete selected station or contact."));
    editSSID_->setIconText(Q(Tr("Edit SSID")));
    addStation_->setIcon(Icon(Ico::partner));
    addContact_->setIcon(Icon(Ico::partners));
    editSSID_->setIcon(Icon(Ico::edit));
    delete_->setIcon(Icon(Ico::error));
    // The menu holds the same four actions as the tool bar, so UpdateActions governs both.
    auto* popup = new QMenu(this);
    popup->addActions({addStation_, addContact_, editSSID_, delete_});

    connect(addStation_, &QAction::triggered, this, [this] { AddStationExecute(); });
    connect(addContact_, &QAction::triggered, this, [this] { AddContactExecute(); });
    connect(editSSID_, &QAction::triggered, this, [this] { EditSSIDExecute(); });
    connect(delete_, &QAction::triggered, this, [this] { DeleteExecute(); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Selecting a row with an editor puts the editor into its value, wherever the row was clicked.
    // The view closes the editor of the row left only after this signal, so the new one opens right after.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!current || !(current->flags() & Qt::ItemIsEditable))
            return;
        // By the time the timer fires, the row may be gone or another one current. The persistent
        // index shows the first, the comparison the second, so moving quickly through several rows
        // opens only the last editor.
        const QPersistentModelIndex value = tree_->currentIndex().siblingAtColumn(1);
        QTimer::singleShot(0, this, [this, value] {
            if (value.isValid() && tree_->currentIndex().siblingAtColumn(1) == value)
                tree_->edit(value);
        });
    });
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(tree_->viewport()->mapToGlobal(at)); });

    Bind({.load = [this] { LoadStations(); },
          .save =
              [this](std::vector<SettingChange>& changes) {
                  for (int column = 0; column < 2; ++column)
                      changes.push_back(
                          {WidthKey(column), SettingValue(tree_->columnWidth(column)), TSettingMode::smUser});
                  // A failure is shown here and does not leave the save function; the column
                  // widths have been added to the changes before.
                  try {
                      SaveStations(stations_);
                  } catch (const std::exception& error) {
                      MyWin().ShowError(
                          Format(Tr("Error saving mandant list: [%s] %s"), GradeTag(error), error.what()));
                  }
              }});
}

StationInfoPage::~StationInfoPage() {
    // Closing the window moves the focus out of an open editor, which would then write into this page while its base
    // classes tear it down: a plain delegate takes over, and the editor's value goes with the page.
    tree_->setItemDelegate(new QStyledItemDelegate(tree_));
}

// Reads what SetPlace stored. An item without a place would read as 0, 0, 0, the first row of the
// first station's first contact, so every new item must be given one.
StationInfoPage::Place StationInfoPage::PlaceOf(const QTreeWidgetItem& item) {
    const QList<QVariant> place = item.data(0, kPlaceRole).toList();
    return {place.value(0).toInt(), place.value(1).toInt(), place.value(2).toInt()};
}

namespace {

// A value of -1 means "not at this level". For the third station, 2, -1, -1 is the heading, 2, -1,
// 4 its fifth row, 2, 0, -1 the node of its first contact and 2, 0, 3 that contact's fourth row.
void SetPlace(QTreeWidgetItem& item, int station, int contact, int row) {
    item.setData(0, kPlaceRole, QList<QVariant>{station, contact, row});
}

} // namespace

void StationInfoPage::LoadStations() {
    // The items point into the old list by position, so they go before it is replaced.
    tree_->clear();
    stations_ = MandantManager().GetItems();
    const AnsiString defaultID = MandantManager().GetDefaultID();
    // The outer optional tells whether the certificate has been looked for, the inner one whether
    // there is one. It is fetched at most once, and only if some station has no information yet.
    std::optional<std::optional<Certificate>> tls;
    for (TMandant& station : stations_) {
        if (station.stationInfo)
            continue;
        if (!tls)
            tls = OwnTLSCertificate();
        GiveStationInformation(station, defaultID, *tls, ResolvesAsHost);
    }
    for (std::size_t station = 0; station < stations_.size(); ++station) {
        QTreeWidgetItem* heading = AddStationItems(station);
        heading->setExpanded(true);
    }
    for (int column = 0; column < 2; ++column)
        tree_->setColumnWidth(column, Settings().GetUserDef(WidthKey(column), column == 0 ? 220 : 400));
    UpdateActions();
    // Station information filled in for a station that had none is only a proposal: it is stored with the next save,
    // but opening the page is no change of the operator's, so the page starts unmodified.
}

QTreeWidgetItem* StationInfoPage::AddStationItems(std::size_t index) {
    const TMandant& station = stations_[index];
    // A single station counts as the default one, whatever its index.
    const bool isDefault = station.manIdx == 0 || stations_.size() == 1;
    auto* heading = new QTreeWidgetItem(tree_);
    heading->setText(0, Q(StationHeading(station, isDefault)));
    heading->setFirstColumnSpanned(true);
    QFont bold = tree_->font();
    bold.setBold(true);
    heading->setFont(0, bold);
    SetPlace(*heading, static_cast<int>(index), -1, -1);
    // The station's rows are added before any contact and in the order of TStationPos. So
    // child(row) is the row itself and the contacts begin at child kStationRows, on which RowOf,
    // Renumber and DeleteExecute depend.
    for (int row = 0; row < kStationRows; ++row) {
        auto* item = new QTreeWidgetItem(heading);
        const auto position = static_cast<TStationPos>(row);
        item->setText(0, Q(Tr(StationRow(position).caption)));
        const std::string value = StationValue(station, position);
        item->setText(1, position == TStationPos::stpCountry ? CountryName(Q(value)) : Q(value));
        if (StationRow(position).mode != TItemMode::imStatic)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        SetPlace(*item, static_cast<int>(index), -1, row);
    }
    if (station.stationInfo)
        for (std::size_t contact = 0; contact < station.stationInfo->contacts.size(); ++contact)
            AddContactItems(*heading, index, contact);
    return heading;
}

// The station must already have its information, and the contact must be in its list, since both
// are read without a check.
QTreeWidgetItem* StationInfoPage::AddContactItems(QTreeWidgetItem& heading, std::size_t station, std::size_t contact) {
    const TContactInformation& data = stations_[station].stationInfo->contacts[contact];
    auto* node = new QTreeWidgetItem(&heading);
    node->setText(0, Q(Tr("Contact")));
    node->setIcon(0, Icon(Ico::partner));
    SetPlace(*node, static_cast<int>(station), static_cast<int>(contact), -1);
    for (int row = 0; row < kContactRows; ++row) {
        auto* item = new QTreeWidgetItem(node);
        const auto position = static_cast<TContactPos>(row);
        item->setText(0, Q(Tr(ContactRow(position).caption)));
        item->setText(1, Q(ContactValue(data, position)));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        SetPlace(*item, static_cast<int>(station), static_cast<int>(contact), row);
    }
    // A contact without a name opens unfolded, ready to be filled in; named ones stay folded.
    node->setExpanded(Trim(data.name).empty());
    return node;
}

QTreeWidgetItem* StationInfoPage::HeadingOf(std::size_t station) const {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (PlaceOf(*tree_->topLevelItem(i)).station == static_cast<int>(station))
            return tree_->topLevelItem(i);
    return nullptr;
}

// Without a contact, the row is one of the station's own. The result is null if the station, the
// contact or the row has no item, which ValidateInput answers with a warning.
QTreeWidgetItem* StationInfoPage::RowOf(std::size_t station, std::optional<std::size_t> contact, int row) const {
    QTreeWidgetItem* heading = HeadingOf(station);
    if (!heading)
        return nullptr;
    if (!contact)
        return row < heading->childCount() ? heading->child(row) : nullptr;
    for (int i = kStationRows; i < heading->childCount(); ++i) {
        QTreeWidgetItem* node = heading->child(i);
        if (PlaceOf(*node).contact == static_cast<int>(*contact))
            return row < node->childCount() ? node->child(row) : nullptr;
    }
    return nullptr;
}

// Headings and contact nodes hold no value and are ignored. The value is read back after it was
// set, because the setter may store it in another form; the tree shows the stored one. Comparing
// it with the value from before means that an editor opened and left without an edit does not mark
// the page as changed.
void StationInfoPage::SetRowValue(QTreeWidgetItem& item, const std::string& value) {
    const Place place = PlaceOf(item);
    if (place.station < 0 || place.row < 0)
        return;
    TMandant& station = stations_.at(place.station);
    std::string before;
    if (place.contact < 0) {
        const auto position = static_cast<TStationPos>(place.row);
        before = StationValue(station, position);
        SetStationValue(station, position, value);
        const std::string stored = StationValue(station, position);
        item.setText(1, position == TStationPos::stpCountry ? CountryName(Q(stored)) : Q(stored));
        if (stored != before)
            Changed();
        return;
    }
    // Contact rows exist only for a station that has its information, so it can be used here
    // without a test.
    TContactInformation& contact = station.stationInfo->contacts.at(place.contact);
    const auto position = static_cast<TContactPos>(place.row);
    before = ContactValue(contact, position);
    SetContactValue(contact, position, value);
    item.setText(1, Q(ContactValue(contact, position)));
    if (ContactValue(contact, position) != before)
        Changed();
}

void StationInfoPage::UpdateActions() {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty()) {
        for (QAction* action : {addContact_, editSSID_, delete_})
            action->setEnabled(false);
        return;
    }
    const Place place = PlaceOf(*selected.front());
    // A station just added has index -1 and so counts as additional. The default station, index 0,
    // keeps its ID and cannot be deleted, but its contacts can.
    const bool additional = place.station >= 0 && stations_.at(place.station).manIdx != 0;
    addContact_->setEnabled(true);
    editSSID_->setEnabled(additional);
    delete_->setEnabled(place.contact >= 0 || additional);
}

void StationInfoPage::SelectRow(QTreeWidgetItem* item) {
    if (!item)
        return;
    tree_->scrollToItem(item);
    // Making a row current also opens its editor, through the handler of currentItemChanged, if
    // the row can be edited.
    tree_->setCurrentItem(item, 1);
    tree_->setFocus();
}

void StationInfoPage::BeforeExit() {
    // When the current item changes, the view commits and closes an open editor, so its text
    // reaches stations_ through setModelData.
    tree_->setCurrentItem(nullptr);
    tree_->clearSelection();
}

void StationInfoPage::BeforeShow(QToolBar& bar) {
    AddToolSeparator(bar);
    for (QAction* action : {addStation_, addContact_, editSSID_, delete_})
        AddToolButton(bar, *action);
}

bool StationInfoPage::ValidateInput() {
    BeforeExit(); // writes an open editor
    const auto fault = ValidateStations(stations_);
    if (!fault)
        return true;
    MyWin().ShowError(fault->message);
    QTreeWidgetItem* row = RowOf(fault->station, fault->contact, fault->row);
    if (!row)
        MyWin().ShowWarning(Tr("Could not select the incorrect Item."));
    else
        QTimer::singleShot(0, this, [this, row] { SelectRow(row); });
    return false;
}

// Asks until an ID is accepted or the question is cancelled. An empty result stands for
// "cancelled" and for "unchanged" alike, since the caller has nothing to do in either case.
std::optional<std::string> StationInfoPage::AskForID(const std::string& caption, const std::string& preset) {
    if (!StationIdQuery())
        return std::nullopt;
    // Kept outside the loop because the check below receives only a view of it.
    const AnsiString presetAnsi = ToAnsi(preset);
    while (const auto entered = StationIdQuery()(this, caption, preset)) {
        // An empty preset means a new station, so there is no former ID to compare with. Here
        // `continue` belongs to the loop, not to the switch: the question is asked again, starting
        // from the same preset and not from the refused entry.
        switch (CheckOdetteID(ToAnsi(*entered), preset.empty() ? std::nullopt : std::optional<AnsiView>(presetAnsi),
                              stations_)) {
        case IdCheck::askAgain: continue;
        case IdCheck::unchanged: return std::nullopt;
        case IdCheck::used:
            MyWin().ShowError(Tr("This SSID/SFID is alread used by another station. Please chose another SSID/SFID."));
            continue;
        case IdCheck::accepted: return Trim(*entered);
        }
    }
    return std::nullopt;
}

void StationInfoPage::AddStationExecute() {
    const auto id = AskForID(Tr("Enter SSID/SFID"), {});
    if (!id)
        return;
    // The index -1 differs from 0, so the new station can be edited and deleted like any
    // additional one.
    TMandant station{.manIdx = -1, .sxID = FitString(ToAnsi(*id), 25)};
    GiveStationInformation(station, MandantManager().GetDefaultID(), OwnTLSCertificate(), ResolvesAsHost);
    stations_.push_back(std::move(station));
    QTreeWidgetItem* heading = AddStationItems(stations_.size() - 1);
    heading->setExpanded(true);
    // Scrolling to the last row first and then selecting the host name brings as much of the new
    // station into view as fits.
    tree_->scrollToItem(heading->child(heading->childCount() - 1));
    SelectRow(heading->child(static_cast<int>(TStationPos::stpHostName)));
    Changed();
}

void StationInfoPage::AddContactExecute() {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = PlaceOf(*selected.front()).station;
    if (index < 0)
        return;
    TMandant& station = stations_.at(index);
    // A station without information gets an empty one here, because contacts are kept inside it.
    TStationInformation& info = station.stationInfo ? *station.stationInfo : station.stationInfo.emplace();
    // The contact must be in the list before its items are made, since AddContactItems reads it
    // from there.
    info.contacts.emplace_back();
    QTreeWidgetItem* node = AddContactItems(*HeadingOf(index), index, info.contacts.size() - 1);
    node->setExpanded(true);
    SelectRow(node->child(static_cast<int>(TContactPos::ctpName)));
    Changed();
}

void StationInfoPage::EditSSIDExecute() {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = PlaceOf(*selected.front()).station;
    // Checked here too, so that the default station keeps its ID however the command was called.
    if (index < 0 || stations_.at(index).manIdx == 0)
        return;
    TMandant& station = stations_.at(index);
    const auto id = AskForID(Tr("Edit SSID/SFID"), ToUtf8(station.sxID));
    if (!id)
        return;
    station.sxID = FitString(ToAnsi(*id), 25);
    // Heading and first row both show the ID, and neither is refreshed by SetRowValue in this
    // case, so both are set here.
    QTreeWidgetItem* heading = HeadingOf(index);
    heading->child(0)->setText(1, Q(ToUtf8(station.sxID)));
    heading->setText(0, Q(StationHeading(station, false)));
    Changed();
}

// Closes the gap after a contact was erased. If the second of three is gone, the former third
// still carries contact 2 while its data now stand at position 1; its node and all its rows are
// given 1. Without this, edits would reach the wrong contact or a position past the end.
void StationInfoPage::Renumber(QTreeWidgetItem& heading, std::size_t station) {
    int contact = 0;
    for (int i = kStationRows; i < heading.childCount(); ++i, ++contact) {
        QTreeWidgetItem* node = heading.child(i);
        SetPlace(*node, static_cast<int>(station), contact, -1);
        for (int row = 0; row < node->childCount(); ++row)
            SetPlace(*node->child(row), static_cast<int>(station), contact, row);
    }
}

void StationInfoPage::DeleteExecute() {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty())
        return;
    const Place place = PlaceOf(*selected.front());
    if (place.station < 0)
        return;
    TMandant& station = stations_.at(place.station);
    if (place.contact >= 0) {
        if (MyWin().MessageDialog({.title = Tr("Delete this contact"),
                                   .text = Tr("Do you really want to delete the selected contact?"),
                                   .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                   .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
            return;
        QTreeWidgetItem* heading = HeadingOf(place.station);
        // The order matters. Leaving the current item first lets an open editor write its value
        // while the places still fit the list. Then the data and the node are removed, and only
        // after that can the remaining nodes be counted anew.
        tree_->setCurrentItem(nullptr);
        auto& contacts = station.stationInfo->contacts;
        contacts.erase(contacts.begin() + place.contact);
        delete heading->child(kStationRows + place.contact);
        Renumber(*heading, place.station);
        Changed();
        return;
    }
    if (station.manIdx == 0)
        return;
    if (MyWin().MessageDialog(
            {.title = Tr("Delete this station"),
             .text = Format(Tr("Do you really want to delete the selected station %s?"), Trim(ToUtf8(station.sxID))),
             .buttons = {TModalResult::mrYes, TModalResult::mrNo},
             .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
        return;
    // Marked instead of erased, so that the positions of the other stations, and with them the
    // places in the tree, stay valid. The mark reaches SaveStations with the list.
    station.markedForDelete = true;
    tree_->setCurrentItem(nullptr);
    HeadingOf(place.station)->setHidden(true);
    Changed();
}

// Registers the page under the same parent as the PDX preferences; each call of createFrame makes
// a new page with its own copy of the stations.
OptionSheet StationInfoOptionSheet() {
    return {.id = "OFTP2PDXSTATIONINFO",
            .parentId = "OFTP",
            .caption = [] { return Tr("PDX station information"); },
            .treeCaption = [] { return Tr("Station information"); },
            .createFrame = [] { return std::make_unique<StationInfoPage>(); }};
}

} // namespace qx5
