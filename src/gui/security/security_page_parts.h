#pragma once

#include "security/certdb/cert_db.h"
#include "security/tsl/tsl_store_list.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeView>

// What the security option pages share.

namespace qx5 {

/// The trust lists of the certificate database; none while it is not there.
inline TTSLStoreList* TslList() {
    TCertDB* database = FindCertDB();
    return database ? database->Trust().TSLList() : nullptr;
}

/// A wide first column, room for a date and time in the second, and the rest to the third.
inline void FitColumns(QTreeView& view) {
    view.header()->setStretchLastSection(true);
    view.header()->resizeSection(0, 340);
    view.header()->resizeSection(1, view.fontMetrics().horizontalAdvance("00/00/0000 00:00:00") + 24);
}

/// A separator among a view's actions.
inline QAction* Separator(QObject* owner) {
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    return separator;
}

} // namespace qx5
