/*
 * Declares the AS2 partner's general, sending and receiving pages, which share the edit page
 * interface: set up, load, validate and save. The sending page additionally publishes its URL for
 * the security page, and the parser behind that is available to other code as well.
 */
#pragma once

#include "as2/partners/as2_partner_db.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/partner_edit/edit_page_registry.h"
#include "gui/transports/as2_shared_data.h"
#include "gui/transports/partner_rows.h"

#include <QComboBox>

class QCheckBox;

namespace qx5 {

/// A partner URL taken apart; "https" when it names no protocol.
struct PartnerUrl {
    // Kept as typed; the parser does not limit it to http and https.
    std::string protocol;
    // Without brackets, user part or port. It can be empty even when parsing succeeded.
    std::string host;
    // From 1 to 65535 after a successful parse: the port given, or else 80 for http and 443 for
    // any other protocol.
    int port = 0;
};
/// None when the text is no URL.
std::optional<PartnerUrl> ParsePartnerUrl(std::string_view text);

class TfrAS2Partner_Main final : public TfrPartnerEditPage {
public:
    explicit TfrAS2Partner_Main(QWidget* parent = nullptr);
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    // Gives direct access to the live widgets, so changes made through it show on the page. The
    // reference is valid as long as the page lives.
    PartnerGeneralRows& Rows() { return *rows_; }
    QLineEdit& AS2Id() { return as2Id_; }

private:
    QLineEdit as2Id_;
    std::unique_ptr<PartnerGeneralRows> rows_;
};

class TfrAS2Partner_Send final : public TfrPartnerEditPage {
public:
    explicit TfrAS2Partner_Send(QWidget* parent = nullptr);
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void UpdateSharedData() override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QLineEdit& Url() { return url_; }
    QComboBox& MdnRequest() { return mdnRequest_; }

private:
    QLineEdit url_;
    // Created in the constructor and owned by its Qt parent, unlike the member widgets around it.
    QCheckBox* compression_;
    QLineEdit contentType_;
    QComboBox encoding_;
    QComboBox mdnRequest_;
    QLineEdit subject_;
};

class TfrAS2Partner_Receive final : public TfrPartnerEditPage {
public:
    explicit TfrAS2Partner_Receive(QWidget* parent = nullptr);
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;

private:
    QComboBox mdnDeliver_;
    QLineEdit mdnHosts_; ///< further schemes and hosts for asynchronous MDNs, separated by commas
};

/// The AS2 pages, and the notes page, for AS2 partners.
void RegisterAS2PartnerPages(TPartnerEditPages& pages);

} // namespace qx5
