#pragma once

#include <QDialog>
#include <string>

class QComboBox;

namespace qx5 {

/// Asks which version of the EDIFACT syntax rules a message structure without its own envelope is read with.
class TF_QueryEDIFACTVersion final : public QDialog {
public:
    explicit TF_QueryEDIFACTVersion(QWidget* parent = nullptr);

    /// "S2", "S3" or "S4", from the chosen version.
    std::string Version() const;
    QComboBox& Versions() const { return *versions_; }

private:
    QComboBox* versions_;
};

/// Shows the dialog modally; "S3" unless another version was chosen. There is no way out but OK, and closing the
/// window keeps the version shown.
std::string QueryEDIFACTVersion(QWidget* parent = nullptr);

} // namespace qx5
