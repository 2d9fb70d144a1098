#pragma once

#include "gui/certificates/simple_cert_list.h"
#include "gui/partner_edit/partner_edit_page.h"

#include <QComboBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;

namespace qx5 {

/// A choice of the encryption or signature list: a row of the list and what it stores.
struct AlgorithmRow {
    std::string caption;
    std::optional<int> code; ///< none for "<none>"
};
std::vector<AlgorithmRow> EncryptionRows();
std::vector<AlgorithmRow> SignatureRows();
/// The row for a stored flag and code. A code that the list lacks gets a row of its own, so that the record is kept
/// as it is unless the operator chooses another one.
int RowOfAlgorithm(std::vector<AlgorithmRow>& rows, bool on, int code, const std::function<std::string(int)>& name);

/// "Security": how messages and MDNs are encrypted and signed, and the partner's certificates.
class TfrAS2Partner_Security final : public TfrPartnerEditPage {
public:
    explicit TfrAS2Partner_Security(QWidget* parent = nullptr);
    void BeforeShow() override;
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void UpdateSharedData() override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QComboBox& Encryption() { return encryption_; }
    QComboBox& Signature() { return signature_; }
    TfrSimpleCertList& Certificates() { return *frSimpleCertList1_; }

private:
    void FillLists();

    std::vector<AlgorithmRow> encryptionRows_, signatureRows_;
    QComboBox encryption_;
    QComboBox signature_;
    QCheckBox* requestSigned_;
    QCheckBox* sendSigned_;
    QCheckBox* noDomain_;
    TfrSimpleCertList* frSimpleCertList1_;
};

} // namespace qx5
