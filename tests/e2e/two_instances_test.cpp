#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// Gives `qx5` the own Odette ID "O0013<own>", one partner `partner` at `address`, and a rule that sends whatever
/// is dropped into "$DATA$\Drop" to that partner.
TestPartner Prepare(const Instance& qx5, const std::string& own, const std::string& partner,
                    const std::string& address) {
    CoreServices data;
    RegisterPartners(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi(own), "");
    const TestPartner added = AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) { record.SetAddress(address); });
    data.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                 added.keyCode));
    data.Restart();
    std::filesystem::create_directories(qx5.Root());
    ShellOutput("cp -a . " + ShellQuote(qx5.Root().native()), data.Root());
    const Path relative = std::filesystem::relative(added.inDir, data.Root());
    return {added.keyCode, qx5.Root() / relative, qx5.Root() / std::filesystem::relative(added.outDir, data.Root())};
}

TEST(TwoInstances, ExchangeFilesWithTheirReceipts) {
    Instance sender;
    Instance receiver;
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();

    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back(Format("FILE%02d", i));
        Spit(sender.Root() / "Drop" / names.back(), std::string(2048, static_cast<char>('a' + i)));
    }
    const auto arrived = [&] { return DirContent(fromSender.inDir) == names; };
    ASSERT_TRUE(WaitUntil(arrived, std::chrono::seconds(120))) << sender.Output() << receiver.Output();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Slurp(fromSender.inDir / names[i]), std::string(2048, static_cast<char>('a' + i)));
    // Each sent file moves to "backup" once its receipt is in.
    ASSERT_TRUE(WaitUntil([&] { return DirContent(toReceiver.outDir / "backup") == names; }, std::chrono::seconds(120)))
        << sender.Output();
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
}

} // namespace
} // namespace qx5::test
