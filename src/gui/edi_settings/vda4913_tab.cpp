#include "gui/edi_settings/vda4913_tab.h"

#include "gui/edi_settings/edi_tab.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// A printout of the delivery note: its switch, and the partners it is made for (empty: for all).
struct PrintoutRow {
    const char* key; ///< after "Print" and "Partner"
    const char* caption;
};

constexpr PrintoutRow kRows[] = {
    {"4902", TrNoop("print VDA 4902")},     {"4912", TrNoop("print VDA 4912")},
    {"4922", TrNoop("print VDA 4922")},     {"4913", TrNoop("print VDA 4913 (draft)")},
    {"MANJIS", TrNoop("print M.A.N. JIS")}, {"Protocol", TrNoop("print control protocol")},
};

// The tab writes "EDI|4913|…", which is the same entry of VDA.prf as the "EDI|VDA|4913|…" that the printouts read:
// the ini file takes the next-to-last part as its section.
std::string Key(std::string_view key) {
    return "EDI|4913|" + std::string(key);
}

class TVDA4913Frame final : public EdiTab {
public:
    explicit TVDA4913Frame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        Bind(Check(Group(TrNoop("Export options")), TrNoop("insert CR/LF after each record")), {Key("CRLF"), false});
        QVBoxLayout& automatic = Group(TrNoop("Automatic processing of messages"));
        Bind(Check(automatic, TrNoop("send imported messages")), {Key("Send"), false});
        auto* grid = new QGridLayout;
        automatic.addLayout(grid);
        for (const PrintoutRow& row : kRows)
            AddRow(*grid, row);
        PrinterButton(automatic, TrNoop("VDA 4913 printer settings"), "4913", false);
        PrinterButton(automatic, TrNoop("Protocol printer settings"), "4913Protocol", false);
    }

private:
    struct Row {
        QCheckBox* box;
        PartnerListField* partners;
        bool protocol;
    };

    void AddRow(QGridLayout& grid, const PrintoutRow& printout) {
        const int line = grid.rowCount();
        auto* box = new QCheckBox(Q(Tr(printout.caption)), this);
        auto* partners = new PartnerListField(this, Tr("Select partners"),
                                              Tr("Select the partners for whose messages this is printed."));
        grid.addWidget(box, line, 0);
        grid.addWidget(partners, line, 1);
        rows_.push_back({box, partners, std::string_view(printout.key) == "Protocol"});
        const Row row = rows_.back();
        Bind(*box, {Key(std::string("Print") + printout.key), false});
        BindValue<std::string>(
            {Key(std::string("Partner") + printout.key), std::string()},
            [row] { return row.box->isChecked() ? row.partners->KeyCodes() : std::string(); },
            [row](const std::string& keyCodes) { row.partners->SetKeyCodes(keyCodes); });
        connect(box, &QCheckBox::toggled, this, [this, row] { Show(row); });
        partners->onChosen = [this, row] {
            // Choosing partners switches their printout on; choosing none leaves the switch as it was.
            if (!row.partners->KeyCodes().empty())
                row.box->setChecked(true);
            Show(row);
            Changed();
        };
    }

    void Loaded() override {
        for (const Row& row : rows_) {
            // A stored list of partners comes with its printout switched on.
            if (!row.partners->KeyCodes().empty())
                row.box->setChecked(true);
            Show(row);
        }
    }

    void Saved() override {
        // A printout that was switched off was saved without partners, and so it is shown from now on.
        for (const Row& row : rows_)
            if (!row.box->isChecked()) {
                row.partners->SetKeyCodes({});
                Show(row);
            }
    }

    void Show(const Row& row) {
        if (row.box->isChecked() && !row.partners->KeyCodes().empty())
            row.partners->SetKeyCodes(row.partners->KeyCodes());
        else if (row.box->isChecked() && !row.protocol)
            row.partners->ShowEmpty(Tr("All partners"));
        else
            // The control protocol is printed only for partners that are listed.
            row.partners->ShowEmpty(Tr("deactivated"));
    }

    std::vector<Row> rows_;
};

} // namespace

std::unique_ptr<OptionPage> CreateVda4913Tab(const MessageTypeTab& tab) {
    return std::make_unique<TVDA4913Frame>(tab);
}

} // namespace qx5
