/*
 * Prints a message when its type allows printing for the direction and the processing options or
 * the partner's settings ask for it. Print first settles whether the message is due, then whether
 * there is a printer and one is chosen for the type, and only then prints with the matching rule.
 * Both printer checks remember their last warning in the object, so the hourly limit holds only
 * while the same EdiAutoPrint is used. A print that was tried leaves its outcome in the message's
 * entry.
 */
#include "ediprocessing/edi_auto_print.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "edi/messages/vda/print_rules.h"
#include "edi/model/structure_reports.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/msg_list_item.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// The fault in the message's structure has been reported at its arrival, with its place.
void ReportBroken(const std::string& shortName) {
    SysWatch().Error(Format(
        Tr("Printing \"%s\" failed, as the message's structure is broken (reported at its arrival)."), shortName));
}

constexpr std::chrono::hours kNoPrinterWarningInterval{1};

} // namespace

bool EdiAutoPrint::Print(IMessageType& msg, Stream& stream, TMsgListItem* item, TProcessingOptions procOpts,
                         bool incoming, const EdiPartner& partner) {
    using enum TProcessingOption;
    const auto mode = incoming ? TMessageActionMode::mamIncoming : TMessageActionMode::mamOutgoing;
    if (!msg.Actions(mode).Contains(TMessageAction::maPrint))
        return false;
    const bool override = procOpts.Contains(poOverrideDefaultEDI);
    // With the override set the options decide alone: without poPrintEDI nothing is printed, even
    // if the partner's settings ask for it.
    const bool due = override ? procOpts.Contains(poPrintEDI) : msg.AutoProcOptions(partner.keyCode).print;
    // Due is tested first, so messages that are not to be printed cause no printer warning.
    if (!due || !PrinterAvailable())
        return false;
    const OperationScope printOp = SysWatch().BeginOperation("AutoPrint", partner.keyCode);
    const std::string shortName = msg.GetShortName();
    SysWatch().Status(Format(Tr("Printing \"%s\""), shortName));
    const std::int64_t position = stream.Position();
    bool printed = false;
    try {
        TPrintRules rules(msg.IniFileSectionName());
        rules.Load();
        const TPrintRule& rule = rules.MatchingRule(msg, stream);
        if (!PrinterChosen(rule, shortName)) {
            // Leaves without a print state or an action result, as no print was tried. The
            // position is put back because the rule matching was given the stream.
            stream.Seek(position);
            return false;
        }
        rule.SetPrinterSettings();
        // The matching may have read from the stream, and the print has to start at the first byte
        // of the message.
        stream.Seek(position);
        printed = msg.Print(stream, partner.name, rule.GetIdentity());
        if (printed)
            SysWatch().Status(Format(Tr("Printing \"%s\" successful"), shortName), 1);
        else if (StructureReports::ReportedBroken())
            ReportBroken(shortName);
        else
            SysWatch().Error(Format(Tr("Printing \"%s\" failed"), shortName));
    } catch (const EPrintRulesException& error) {
        // No exception derived from std::exception leaves this block. printed stays false, so the
        // entry gets the error state below.
        SysWatch().Error(Format(Tr("Printing \"%s\" failed: %s"), shortName, error.what()));
    } catch (const std::exception& error) {
        if (StructureReports::ReportedBroken())
            ReportBroken(shortName);
        else
            SysWatch().ErrorWithStackDump(Format(Tr("Printing \"%s\" failed: %s"), shortName, error.what()));
    }
    if (item)
        item->SetAction(TActionKind::print, printed ? PRINTSTATE_PRINTED : PRINTSTATE_ERRORPRINTING, Now());
    stream.Seek(position);
    SysWatch().DefaultActionResult("Print");
    return printed;
}

/// A machine without a printer is told once, and again each hour, rather than with an error for every message.
bool EdiAutoPrint::PrinterAvailable() {
    bool available = false;
    std::string unasked;
    try {
        available = !TextPrinter().PrinterNames().empty();
    } catch (const std::exception& error) {
        // A failed listing counts as having no printer. Its text is held back and logged only
        // together with the hourly warning.
        unasked = FaultText(error);
    }
    if (available) {
        // Forgotten once a printer is there, so that its next disappearance is reported at once
        // and not after the rest of the hour.
        noPrinterWarned_.reset();
        return true;
    }
    // After a warning at 10:00, a message at 10:59 is passed over silently and one at 11:00 warns
    // again.
    if (!noPrinterWarned_ || Now() - *noPrinterWarned_ >= kNoPrinterWarningInterval) {
        SysWatch().Warning(Tr("Automatic printing of EDI messages is set, but no printer is installed. Messages are "
                              "not printed until one is."));
        if (!unasked.empty())
            SysWatch().Warning(Format(Tr("The printers could not be listed: %s"), unasked));
        noPrinterWarned_ = Now();
    }
    return false;
}

/// Without a printer chosen for the message, and without the default printer to fall back on, the operator is told
/// as for a machine without a printer: once for the type, and again each hour.
bool EdiAutoPrint::PrinterChosen(const TPrintRule& rule, const std::string& typeName) {
    if (!rule.printer.printerName.empty() || Settings().Get(kEdiPrinterFallback)) {
        // Only this type's time is dropped; the other types keep their own hour.
        noPrinterChosenWarned_.erase(typeName);
        return true;
    }
    const auto warned = noPrinterChosenWarned_.find(typeName);
    if (warned == noPrinterChosenWarned_.end() || Now() - warned->second >= kNoPrinterWarningInterval) {
        SysWatch().Warning(Format(Tr("Automatic printing of EDI messages is set, but no printer is chosen for "
                                     "\"%s\". These messages are not printed until one is."),
                                  typeName));
        noPrinterChosenWarned_[typeName] = Now();
    }
    return false;
}

} // namespace qx5
