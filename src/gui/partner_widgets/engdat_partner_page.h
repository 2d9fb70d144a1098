#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace qx5 {

class TOFTPPartnerEdit;

/// The ENGDAT settings of one OFTP partner, as a page of the OFTP partner form. While nothing makes such a page,
/// the form has no "ENGDAT" node and the partner's ENGDAT version stays as stored.
class EngdatPartnerPage : public QWidget {
public:
    /// Shows the partner's settings in the ENGDAT version of the stored digit.
    virtual void Load(const std::string& keyCode, char version) = 0;
    /// Stores the settings under `keyCode`, a copy's own key where the form edited a copy, and gives the digit of
    /// the version to store with the partner.
    virtual char Save(const std::string& keyCode) = 0;
};

/// What makes the ENGDAT page of the OFTP partner form; empty while the program has none.
std::function<std::unique_ptr<EngdatPartnerPage>()>& EngdatPartnerPages();

} // namespace qx5
