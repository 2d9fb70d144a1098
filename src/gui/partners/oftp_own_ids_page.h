#pragma once

#include "gui/partners/oftp_partner_values.h"

#include <QWidget>

class QComboBox;

namespace qx5 {

/// The Mandant page of the OFTP partner form: which of our own Odette IDs speak to the partner.
class OftpOwnIdsPage final : public QWidget {
public:
    OftpOwnIdsPage();

    void Load(const OftpOwnIdValues& values);
    OftpOwnIdValues Values() const;

private:
    QComboBox* cbOwnSSID_;
    QComboBox* cbOwnSFID_;
};

} // namespace qx5
