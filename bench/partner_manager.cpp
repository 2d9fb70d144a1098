// What the partner page costs to fill as the partners grow: 500 and 2,000 OFTP partners, a tenth of them disabled and
// a fifth in SSID groups of ten.

#include "gui/partners/partner_manager.h"
#include "bench/support/measure.h"
#include "common/partners/partners.h"
#include "gui/support/gui_fixture.h"
#include "partners/oftp_partner_edit.h"
#include "platform/format.h"

using namespace qx5;

namespace {

class Page : public test::GuiTest {
public:
    void TestBody() override {}

    void AddPartners(int count) {
        std::string groupKey;
        TOFTPPartnerEdit table;
        for (int i = 0; i < count; ++i) {
            if (i % 50 == 0)
                groupKey = Partners().AddGroup(Format("Group %d", i / 50));
            table.GetNewSet();
            table.SetName(Format("Partner %05d", i));
            table.SetSSID(FormatAnsi("O0013P%05d", i % 5 == 0 ? i / 10 : i));
            table.SetSFID(FormatAnsi("O0013P%05d", i));
            table.SetAddress(Format("host%d.example.com", i));
            table.SetDirIncoming(Format("$DATA$\\In\\P%05d", i));
            table.SetDirOutgoing(Format("$DATA$\\Out\\P%05d", i));
            table.SetEnabled(i % 10 != 3);
            if (i % 5 == 0)
                table.SetGroup(groupKey);
            table.SaveCurrentSet();
        }
        Partners().SaveGroups();
    }

    /// The quickest of three fillings of the page.
    double Fill() {
        TfrAdressManager frame;
        frame.InitFrame();
        return bench::Seconds([&] { frame.DoUpdateList(); }, 3);
    }
};

double FillWith(int partners) {
    Page page;
    page.AddPartners(partners - 1); // and "Werk"
    return page.Fill();
}

} // namespace

int main() {
    test::TestApplication();
    const double small = FillWith(500);
    const double large = FillWith(2000);
    bench::ReportAmount("filling the partner page with 500 partners", small * 1000, "ms", 1000);
    bench::ReportAmount("filling the partner page with 2,000 partners", large * 1000, "ms", 4000);
    bench::ReportRatio("2,000 partners against 500", large, small, 5);
}
