#pragma once

#include "common/partners/partner_info.h"
#include "gui/widgets/translated_texts.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;

namespace qx5 {

/// What the partner page shows below its list: a partner's folders, details and notes, an SSID group's summary, or
/// that nothing is selected.
class PartnerDetailsPanel final : public QWidget {
public:
    PartnerDetailsPanel();

    void ShowNothing();
    void ShowPartner(const TPartnerInfo& partner);
    void ShowGroup(const std::string& groupKey);
    /// The fixed texts in the language now chosen.
    void Retranslate() { fixedTexts_.Retranslate(); }

    QLabel& Caption() { return *pnlDetailsCaption_; }
    QTableWidget& Grid() { return *strgrDetails_; }

private:
    QWidget* BuildPartnerPage();
    void BuildGrid();
    QWidget* BuildGroupPage();

    TranslatedTexts fixedTexts_;
    QLabel* pnlDetailsCaption_;
    QStackedWidget* pctrlPartnerDetails_;
    QLabel* lblDirIncoming_;
    QLabel* lblDirOutgoing_;
    QTableWidget* strgrDetails_;
    QPlainTextEdit* memoNotes_;
    QLabel* lblFirstPartnerValue_;
    QLabel* lblNumOfDisabeldPartnersValue_;
    QLabel* lblSSIDsValue_;
    QLabel* lblDifferentConTypesValue_;
    QLabel* lblNumOfPartnersValue_;
};

} // namespace qx5
