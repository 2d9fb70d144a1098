/*
 * Runs the administration of one partner's ENGPART data as a loop around the partner menu. RunFor
 * loads the partner record and its options file, and after each closing of the menu stores the
 * switch in both before Carry performs the chosen action. Printing and sending the own data first
 * pass through PrepareSheet, which loads both profiles and asks for the contacts. table_ and key_
 * hold the current partner, so Carry and the methods below it depend on RunFor having set them.
 */
#include "gui/engpart/engpart_main_partner.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/printing/print_markup.h"
#include "common/printing/text_printer.h"
#include "engdat/engpart/engpart_writer.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/qt_text.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QFileDialog>

namespace qx5 {

// Key code "AB12" with ".opt" gives "AB12.opt" in the Engpart folder. An empty key is tested
// separately, because the extension alone would still make a name. The check covers the finished
// name, so a key with path parts cannot lead out of the folder.
Path EngpartPartnerFile(const std::string& keyCode, std::string_view extension) {
    const std::string name = keyCode + std::string(extension);
    if (keyCode.empty() || !IsSafeFileName(name))
        throw Exception(Format(Tr("\"%s\" is no key code of a partner."), keyCode));
    return DirMan().Decode("$DATA$\\Engpart\\") / name;
}

// The default asks with a file dialog, whose empty answer means cancelled. The member is public
// and can be replaced.
EngpartPartnerAdmin::EngpartPartnerAdmin(EngpartAdminHost& window)
    : chooseSheet([](QWidget* parent) -> std::optional<Path> {
          const QString chosen = QFileDialog::getOpenFileName(parent);
          if (chosen.isEmpty())
              return std::nullopt;
          return Path(chosen.toStdString());
      }),
      window_(window) {}

void EngpartPartnerAdmin::Run() {
    const std::optional<std::string> key = TDlgSelectPartner::ExecuteKeyCode(
        Tr("Select partner"), Tr("Select a partner"),
        {TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2}, {});
    if (key)
        RunFor(*key);
}

void EngpartPartnerAdmin::RunFor(const std::string& keyCode) {
    const auto& menu = EngpartDialogs().partnerMenu;
    if (!menu)
        return;
    try {
        // Selects the record that the flag below is written to; an unknown partner ends in the
        // outer handler before any file is touched.
        if (!table_.SetPartner(keyCode))
            throw Exception(Format(Tr("The partner \"%s\" does not exist."), keyCode));
        key_ = keyCode;
        const Path optionsFile = EngpartPartnerFile(key_, ".opt");
        engpart::EngpartOptions options = engpart::LoadEngpartOptions(optionsFile);
        // The menu starts from the options file, not from the partner record. The record's flag is
        // rewritten from the switch in each round, so the two agree after the first one.
        bool active = options.Active;
        // The menu comes back after each action with that action still chosen.
        std::optional<EngpartPartnerAction> last;
        for (;;) {
            const std::optional<EngpartPartnerAction> action =
                menu(window_.DialogOwner(), table_.GetName(), active, last);
            // However the menu was closed, the switch is stored.
            options.Active = active;
            // The record holds the switch as a character, '2' for on and '0' for off.
            table_.SetFlagsField(PartnerFlag::EngPartVersion, active ? '2' : '0');
            table_.SaveCurrentSet();
            engpart::SaveEngpartOptions(options, optionsFile);
            if (!action)
                break;
            last = action;
            // A failed action is reported and the menu comes back. Failures outside this block,
            // such as in saving the switch, reach the outer handler and end the administration.
            try {
                Carry(*action);
            } catch (const std::exception& error) {
                MyWin().ShowError(error.what());
            }
        }
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
    }
}

// Actions whose dialog hook is not set do nothing. Exceptions are left to the loop in RunFor.
void EngpartPartnerAdmin::Carry(EngpartPartnerAction action) {
    const EngpartMainDialogs& dialogs = EngpartDialogs();
    const Path dataFile = EngpartPartnerFile(key_, ".dat");
    switch (action) {
    case EngpartPartnerAction::PartnerFirst:
        if (dialogs.firstPartnerSetup)
            dialogs.firstPartnerSetup(window_.DialogOwner(), dataFile);
        return;
    case EngpartPartnerAction::PartnerEdit:
        if (dialogs.editPartnerData)
            dialogs.editPartnerData(window_.DialogOwner(), dataFile);
        return;
    case EngpartPartnerAction::LoadEngpart:
        // The result can be ignored, because the host has already told the operator about a
        // failure.
        if (const std::optional<Path> sheet = chooseSheet(window_.DialogOwner()))
            window_.ReadSheetForPartner(*sheet, key_);
        return;
    case EngpartPartnerAction::PrintOwn: PrintOwn(); return;
    case EngpartPartnerAction::Send: SendFirstTime(); return;
    case EngpartPartnerAction::PrintReceived: PrintReceived(); return;
    }
}

// Loads both profiles afresh, so edits made earlier in the same menu loop are included. The result
// is empty when the contact choice is cancelled or no dialog for it is set.
std::optional<EngpartPartnerAdmin::Sheet> EngpartPartnerAdmin::PrepareSheet() {
    Sheet sheet;
    sheet.own.LoadFromFile(DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"));
    sheet.partner.LoadFromFile(EngpartPartnerFile(key_, ".dat"));
    const auto& select = EngpartDialogs().selectContacts;
    if (!select)
        return std::nullopt;
    const std::optional<engpart::EngpartContacts> contacts = select(window_.DialogOwner(), sheet.own, sheet.partner);
    if (!contacts)
        return std::nullopt;
    sheet.contacts = *contacts;
    return sheet;
}

void EngpartPartnerAdmin::SendFirstTime() {
    // Outside the try block, so a profile that cannot be loaded is reported with its own message
    // and not as a failed sending.
    std::optional<Sheet> sheet = PrepareSheet();
    if (!sheet)
        return;
    try {
        engpart::SendOwnEngpartSheet(sheet->own, sheet->partner, table_, sheet->contacts);
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("The own ENGPART data have not been sent."), error.what());
    }
}

void EngpartPartnerAdmin::PrintOwn() {
    std::optional<Sheet> sheet = PrepareSheet();
    // The contacts are chosen first; the print dialog appears only when there is a sheet to print.
    if (!sheet || !TextPrinter().ShowPrintDialog(1))
        return;
    engpart::EngpartWriter(engpart::OwnEngpartStation())
        .PrintEngpartFile(sheet->own, sheet->partner, sheet->contacts.partner, TextPrinter());
}

void EngpartPartnerAdmin::PrintReceived() {
    if (!TextPrinter().ShowPrintDialog(1))
        return;
    const Path received = EngpartPartnerFile(key_, ".txt");
    if (!FileExists(received))
        return;
    PrintJob job;
    const Bytes text = ReadFile(received);
    // Splits at line feeds and accepts a last line without one. For "A\r\nB" the first feed is at
    // 2, giving "A" without its carriage return and start 3; no further feed is found, so end
    // becomes 4 and "B" follows. Start is then 5 and the loop ends. A feed at the very end adds no
    // empty line.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == Bytes::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The sheet is ANSI text. Escaping keeps characters that mean something in print markup as
        // plain text.
        job.lines.push_back(EscapeMarkup(ToUtf8(AsAnsi(line))));
        start = end + 1;
    }
    // A fixed-width font keeps the columns of the text file aligned.
    job.font.fontName = "Courier New";
    job.font.fontSize = 11;
    job.title = "ENGPART";
    TextPrinter().Print(job);
}

} // namespace qx5
