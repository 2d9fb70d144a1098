#pragma once

#include "automation/auto_rule.h"
#include "edi/support/edi_fixture.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/vda_od_interface.h"
#include "partners/support/test_partner.h"

namespace qx5::test {

/// The EDI processing on a fresh installation, with the filter engine, partners and automation beside it. The import
/// timer is off: tests tick it themselves. For benchmarks; tests derive from `EdiProcessingTest`.
class EdiProcessingServices : public EdiServices {
public:
    EdiProcessingServices();
    ~EdiProcessingServices();

    /// Stops everything and starts it again on the same data root. Gives the errors that the stop logged.
    std::vector<std::string> RestartAll();

    /// An OFTP partner whose received files go to the EDI processing.
    TestPartner AddEdiPartner(std::string_view name);
    /// Adds a rule to the live rules and saves them.
    void AddRule(TAutoRuleType type, AutoRuleSettings settings);

    TEDIAutoConvert& Edi();
    TVDAOdInterface& Bridge();
    /// Checks the queue and waits until one batch has run.
    void CheckQueue();

    /// The records of a table as dBase holds them: deleted ones too, fields by name, without trailing blanks.
    struct Record {
        bool deleted;
        std::map<std::string, std::string> fields;
    };
    std::vector<Record> ReadTable(const Path& table);
    Path DbFile(std::string_view name) const { return Root() / "DB" / name; }

private:
    void Start();
    void Stop();
};

class EdiProcessingTest : public ::testing::Test, protected EdiProcessingServices {};

} // namespace qx5::test
