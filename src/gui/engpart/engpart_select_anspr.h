#pragma once

#include "engdat/engpart/engpart_records.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;

namespace qx5 {

/// The own and the partner's contact person that a sheet names.
struct ContactChoice {
    std::size_t own = 0;     ///< index among the own contacts
    std::size_t partner = 0; ///< index among the partner's contacts
};

/// Lets the operator choose, for a sheet, the own contact and the partner's contact among those who handle partner
/// data.
class TSelectAnspr final : public QDialog {
public:
    explicit TSelectAnspr(QWidget* parent = nullptr);

    /// The chosen contacts; none when cancelled, or when either side has no one for partner data.
    std::optional<ContactChoice> Select(const std::vector<engpart::Ansprech3>& own,
                                        const std::vector<engpart::Ansprech3>& partner);

private:
    /// Offers the partner-data contacts; false when there is none.
    bool Fill(QComboBox& box, const std::vector<engpart::Ansprech3>& contacts);

    QComboBox* own_;
    QComboBox* partner_;
    QPushButton* ok_;
};

} // namespace qx5
