#pragma once

#include <functional>
#include <string>

class QWidget;

namespace qx5 {

/// The plain-text contact sheet of the default own ID: its station information, the OFTP access data, and the own
/// TLS and OFTP 2 certificates that are valid now.
std::string ContactSheetText();
/// Shows the contact sheet in the text window, where it can be saved.
void ShowContactSheet(QWidget* owner);

/// The "Export contact data" command: the wizard, then the contact sheet or a PDX file written from the preferences.
/// Every failure is shown; nothing is written half.
class ContactExportWizard;
void ExportContactData(QWidget* owner, const std::function<int(ContactExportWizard&)>& run = {});

} // namespace qx5
