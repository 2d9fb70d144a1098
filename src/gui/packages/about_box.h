#pragma once

class QWidget;

namespace qx5 {

/// The product's name and version, and on its second page the waiting update: fetch it, install it.
class TfmAboutQX {
public:
    static void ShowAbout(QWidget* mainWindow);
    static void ShowUpdate(QWidget* mainWindow);
};

} // namespace qx5
