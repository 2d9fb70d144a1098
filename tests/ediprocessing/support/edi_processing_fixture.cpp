/*
 * Brings up the filter engine, partners, automation and EDI processing on a test installation,
 * offers the calls that tests drive them with, and takes them down again. `Start` registers the
 * services before it initialises the modules, automation ahead of EDI, and `Stop` finalises them
 * the other way round. The constructor, the destructor and `RestartAll` all go through this pair,
 * so a restarted installation is set up like a fresh one.
 */
#include "ediprocessing/support/edi_processing_fixture.h"

#include "automation/automation_manager.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/register.h"
#include "filterengine/register.h"
#include "foundation/db/data_base.h"
#include "foundation/text.h"
#include "partners/register.h"

namespace qx5::test {

EdiProcessingServices::EdiProcessingServices() {
    Start();
}

EdiProcessingServices::~EdiProcessingServices() {
    Stop();
}

void EdiProcessingServices::Start() {
    // Set ahead of the modules' start, and again on each restart, so that no timer import gets in
    // between a test's own ticks.
    Settings().Set(kEdiAutoConv, false);
    RegisterFilterEngine(GetServices(), {.scanInterval = Milliseconds(20)});
    RegisterPartners(GetServices());
    RegisterAutomation(GetServices());
    RegisterEdiProcessing(GetServices());
    // The checks stop at the first failure: EDI is not initialised if automation did not start.
    // The logged errors go into the exception, as they hold the cause.
    if (!OdetteInit().InitModule("AUTOMATION") || !OdetteInit().InitModule("EDI") || !EDIAutoProc())
        throw Exception("The EDI processing did not start: " + JoinStrings(Log().Errors(), "; "));
}

void EdiProcessingServices::Stop() {
    // Skipped when no EDI processing exists, for instance because it was finalised before.
    if (EDIAutoProc())
        OdetteInit().FinalizeModule("EDI");
    OdetteInit().FinalizeModule("AUTOMATION");
    OdetteInit().FinalizeModule("FilterEngine");
}

std::vector<std::string> EdiProcessingServices::RestartAll() {
    Stop();
    // Copied between the stop and the new start, so nothing that the new start logs gets in.
    std::vector<std::string> errors = Log().Errors();
    Restart();
    Start();
    return errors;
}

TestPartner EdiProcessingServices::AddEdiPartner(std::string_view name) {
    return AddOFTPPartner(
        name, [](TOFTPPartnerEdit& partner) { partner.SetEDISettings({.ediActive = true, .fileMask = "*"}); });
}

void EdiProcessingServices::AddRule(TAutoRuleType type, AutoRuleSettings settings) {
    // Type and active flag overwrite whatever the given settings hold.
    settings.SetRuleType(type);
    settings.active = true;
    TAutoRules rules = AutoManager()->CloneRules();
    rules.AddRule(TAutoRule(std::move(settings)));
    AutoManager()->UpdateAndSave(std::move(rules));
}

TEDIAutoConvert& EdiProcessingServices::Edi() {
    return *EDIAutoProc();
}

TVDAOdInterface& EdiProcessingServices::Bridge() {
    return *VDAOdInterface();
}

void EdiProcessingServices::CheckQueue() {
    Edi().CheckEDIQueue();
    // The check runs on after the call returns, so its end is awaited; running out of time is an
    // error and not a silent return.
    if (!RunUntil([&] { return !Edi().Busy(); }))
        throw Exception("The queue check did not end");
}

std::vector<EdiProcessingServices::Record> EdiProcessingServices::ReadTable(const Path& table) {
    TDataBase base(table, DBMode::Read);
    std::vector<Record> records;
    // Record numbers start at 1 and include the last one, while the field indexes below start at
    // 0.
    for (RecNo number = 1; number <= base.GetSetCount(); ++number) {
        base.LoadSet(number);
        // The deleted mark belongs to the loaded record, so it is read after `LoadSet`.
        Record record{base.GetDeleted(), {}};
        for (std::size_t field = 0; field < base.GetFieldCount(); ++field)
            record.fields[base.GetField(field).GetName()] = std::string(AsBytes(base.GetField(field).GetAsString()));
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace qx5::test
