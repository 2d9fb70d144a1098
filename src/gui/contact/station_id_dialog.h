#pragma once

#include <QDialog>
#include <string>

namespace qx5 {

class TfrOdetteCodes;

/// "Enter SSID/SFID" or "Edit SSID/SFID": one own Odette ID, in the Odette ID frame's SSID-only mode.
class StationIdDialog final : public QDialog {
public:
    /// `preset` fills ICD, organisation code and sub-address from the ID being edited.
    StationIdDialog(QWidget* owner, const std::string& caption, const std::string& preset);

    std::string Id() const;
    TfrOdetteCodes& Codes() { return *codes_; }

private:
    TfrOdetteCodes* codes_;
};

} // namespace qx5
