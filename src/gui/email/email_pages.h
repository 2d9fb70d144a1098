#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

class TMailSaver;

/// The branch "Email" of the settings, with the two SMTP servers, the address book and the mail rules below it, and the
/// page of the notification mails. The pages are always offered; they edit what `saver` gives, which must outlive
/// them.
std::vector<OptionSheet> EmailOptionSheets(std::function<TMailSaver&()> saver);

} // namespace qx5
