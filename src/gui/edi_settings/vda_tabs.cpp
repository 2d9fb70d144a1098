/*
 * Defines the option pages for the automatic processing, export and printing of VDA messages and
 * registers them together with the 4913 page and the printout pages. The pages bind check boxes to
 * keys in a section, which is fixed for 4905, 4906 and 4915 and taken from the tab for the general
 * page. RegisterVdaTabs is the entry point; it wraps page classes and their extra arguments in
 * factory functions through Make, so one class can serve both 4905 and 4915.
 */
#include "gui/edi_settings/vda_tabs.h"

#include "edi/messages/labels/manjis.h"
#include "edi/messages/labels/vda4902.h"
#include "edi/messages/labels/vda4922.h"
#include "edi/messages/vda/vda4905.h"
#include "edi/messages/vda/vda4906.h"
#include "edi/messages/vda/vda4912.h"
#include "edi/messages/vda/vda4913.h"
#include "edi/vda/vda_records.h"
#include "gui/edi_settings/edi_tab.h"
#include "gui/edi_settings/vda4913_tab.h"
#include "gui/edi_settings/vda_form_tabs.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr const char* kAutomatic = TrNoop("Automatic processing of messages");
constexpr const char* kSend = TrNoop("send imported messages");
constexpr const char* kPrint = TrNoop("print messages");
constexpr const char* kPrinterSettings = TrNoop("Printer settings");

/// The tab of every VDA type that has none of its own, in the type's own section.
class TVDAOptionsFrame final : public EdiTab {
public:
    explicit TVDAOptionsFrame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        // Taken from the base class because the parameter `tab` has already been moved from.
        const std::string& section = Tab().IniSection;
        QVBoxLayout& automatic = Group(kAutomatic);
        // The processing takes these as off while nothing is stored, and so does the tab.
        Bind(Check(automatic, kSend), {VdaKey(section, "Send"), false});
        Bind(Check(automatic, kPrint), {VdaKey(section, "Print"), false});
        PrinterButton(automatic, kPrinterSettings, section, false);
        Bind(Check(Group(TrNoop("Export options")), TrNoop("insert CR/LF after each record")),
             {VdaKey(section, "CRLF"), false});
    }
};

/// VDA 4905 and 4915; what their types declare counts over the defaults given here.
class TVDA49x5Frame final : public EdiTab {
public:
    // `section` selects the keys, so both types share the layout but not the stored values.
    // `monthlyTotals` decides whether that box exists at all; without it the key is neither shown
    // nor bound.
    TVDA49x5Frame(MessageTypeTab tab, std::string section, bool monthlyTotals) : EdiTab(std::move(tab)) {
        QVBoxLayout& automatic = Group(kAutomatic);
        Bind(Check(automatic, kSend), {VdaKey(section, "Send"), false});
        Bind(Check(automatic, kPrint), {VdaKey(section, "Print"), true});
        // The last argument differs by type: true for 4905, false for 4915.
        PrinterButton(automatic, kPrinterSettings, section, section == "4905");
        Bind(Check(Group(TrNoop("Export options")), TrNoop("insert CR/LF after each record")),
             {VdaKey(section, "CRLF"), false});
        QVBoxLayout& print = Group(TrNoop("Print settings"));
        Bind(Check(print, TrNoop("print one position per page")), {VdaKey(section, "OnePosPP"), false});
        if (monthlyTotals)
            Bind(Check(print, TrNoop("monthly totals")), {VdaKey(section, "MonthlyTotals"), false});
    }
};

// Page of the invoices, with separate switches for the collective and the detailed printout. The
// printer button follows the collective one.
class TVDA4906Frame final : public EdiTab {
public:
    explicit TVDA4906Frame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        QVBoxLayout& automatic = Group(kAutomatic);
        Bind(Check(automatic, kSend), {VdaKey("4906", "Send"), true});
        QCheckBox& collective = Check(automatic, TrNoop("print collective invoice"));
        Bind(collective, {VdaKey("4906", "Sammel"), true});
        Bind(Check(automatic, TrNoop("print detailed invoice")), {VdaKey("4906", "Detail"), false});
        printer_ = &PrinterButton(automatic, kPrinterSettings, "4906", false);
        // Covers clicks by the user; Loaded() covers the state after loading, since a box that
        // keeps its state emits no `toggled`.
        connect(&collective, &QCheckBox::toggled, printer_, &QWidget::setEnabled);
        collective_ = &collective;
        Bind(Check(Group(TrNoop("Export options")), TrNoop("insert CR/LF after each record")),
             {VdaKey("4906", "CRLF"), false});
    }

protected:
    void Loaded() override { printer_->setEnabled(collective_->isChecked()); }

private:
    // Both are owned by their Qt parents and kept only for Loaded().
    QCheckBox* collective_;
    QPushButton* printer_;
};

// Captures copies of `args`, so the function can be called later and repeatedly, each call
// building a new page. For 4905 it calls the constructor with the tab, "4905" and true.
template <typename Frame, typename... Args>
MessageTypeFrame Make(Args... args) {
    return
        [=](const MessageTypeTab& tab) -> std::unique_ptr<OptionPage> { return std::make_unique<Frame>(tab, args...); };
}

} // namespace

// 4915 is registered by its type name, the others by message class; kClassVda takes the general
// page for types without their own. The 4913 page comes from its own factory function, and the
// printout pages are added last.
void RegisterVdaTabs(SettingsTabSheetFactory& tabs) {
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4905>, Make<TVDA49x5Frame>(std::string("4905"), true));
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4906>, Make<TVDA4906Frame>());
    tabs.RegisterTabSheetByType("4915", Make<TVDA49x5Frame>(std::string("4915"), false));
    tabs.RegisterTabSheet(kClassVda, Make<TVDAOptionsFrame>());
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4913>, CreateVda4913Tab);
    RegisterVdaFormTabs(tabs);
}

} // namespace qx5
