/*
 * Checks that the setup document one station exports is enough for another to create a working
 * partner from it. Each side's data root is built by in-process services and copied to its
 * Instance, the sender's first because the receiver reads the document it saves. Both programs
 * then run, and a file dropped at the sender has to arrive unchanged in the incoming folder of the
 * receiver's new partner.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "gui/partner_wizard/partner_wizard_rules.h"
#include "oftp/setup/own_comm_setup.h"
#include "partners/mandant_manager.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// Plain OFTP over TCP/IP: no usage that needs a certificate.
void ForbidFileSecurity() {
    // Both roots get these values, so neither station demands security that the other would not
    // provide.
    for (const auto* usage :
         {&kPDXSecureAuthentication, &kPDXEncryptedInbound, &kPDXSignedInbound, &kPDXSignedEERPsInbound,
          &kPDXEncryptedOutbound, &kPDXSignedOutbound, &kPDXSignedEERPsOutbound})
        Settings().Set(*usage, "forbidden");
}

void CopyRoot(const CoreServices& data, const Instance& qx5) {
    std::filesystem::create_directories(qx5.Root());
    // Copying "." from inside the root takes its contents, hidden files included, and not the
    // folder itself. Callers restart their services first and copy afterwards, as the last step of
    // the preparation.
    ShellOutput("cp -a . " + ShellQuote(qx5.Root().native()), data.Root());
}

/// The sender "QXA" at its own address, with a partner "QXB" and a rule that sends "$DATA$\Drop"; its own setup
/// document goes to `setupFile`.
TestPartner PrepareSender(const Instance& qx5, const Instance& receiver, const Path& setupFile) {
    CoreServices data;
    RegisterPartners(data.GetServices());
    StartSecurity(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi("QXA"), "");
    TMandant own = MandantManager().GetMandant(0);
    // These values travel in the exported document: the receiver later expects this address as the
    // partner's host and "QXA plant" as its name. They are set on a local copy, so Update has to
    // follow, and before the export.
    own.hostName = qx5.Address();
    own.stationInfo =
        TStationInformation{.stationName = "QXA plant", .issuerIDCode = "O0013QXA", .companyName = "QXA Parts"};
    MandantManager().Update(own);
    ForbidFileSecurity();
    Settings().Set(kPDXDefaultPassword, "SECRET");
    const TestPartner added =
        AddOFTPPartner("QXB", [&](TOFTPPartnerEdit& record) { record.SetAddress(receiver.Address()); });
    // The partner's key code ties the rule to the partner just added, and the mask * matches
    // whatever name is dropped.
    data.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                 added.keyCode));
    TOFTPCommSetup setup;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(TOwnCommSetup().InitFromGlobalPreferences(setup, {0, 0, {TL3Type::l3tTCPIP}, {}}));
    setup.SaveToXML(setupFile);
    data.Restart();
    CopyRoot(data, qx5);
    return added;
}

/// The receiver "QXB" takes the sender's document as the wizard's import does, choosing its one station; gives
/// the new partner's incoming folder in the receiver's root.
Path PrepareReceiverFromSetup(const Instance& qx5, const Instance& sender, const Path& setupFile) {
    CoreServices data;
    RegisterPartners(data.GetServices());
    StartSecurity(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi("QXB"), "");
    ForbidFileSecurity();
    EXPECT_TRUE(TOFTPPartnerBase::NewDatabase());
    // In the data root, where the test finds them; the default bases lie in the user's home.
    Settings().Set(kBaseIn, "$DATA$\\Odette\\In");
    Settings().Set(kBaseOut, "$DATA$\\Odette\\Out");
    Settings().Set(kPDXDefaultPassword, "SECRET");

    auto setup = std::make_shared<TOFTPCommSetup>();
    const bool loaded = setup->LoadFromXML(setupFile);
    EXPECT_EQ(CheckSetupDocument(*setup, loaded), std::nullopt) << setup->ErrorText();
    const std::vector<StationListRow> rows = BuildStationRows(*setup);
    EXPECT_EQ(rows.size(), 2u) << "the TCP/IP header and the main station";
    EXPECT_THAT(rows.at(0).lines, ::testing::ElementsAre("OFTP/TCP stations"));
    // Row 0 is a heading, so the station to choose is in row 1. at() throws if the document gave
    // fewer rows, where an index would read past the end.
    const std::vector<TStationInfo> chosen = {*rows.at(1).station};
    const StationDefaults defaults = DefaultsForStations(*setup, chosen);
    EXPECT_FALSE(defaults.passive);
    EXPECT_EQ(defaults.host, sender.Address());
    EXPECT_EQ(defaults.name, "QXA plant");

    // The partner's side is filled from the document, while the own password comes from this
    // root's settings. Without a separate SFID the SSID serves as both.
    NewPartnerResult result{.type = defaults.type,
                            .numberOrHost = defaults.host,
                            .name = defaults.name,
                            .passive = defaults.passive,
                            .ssid = defaults.ssid,
                            .sfid = defaults.differentSfid ? defaults.sfid : defaults.ssid,
                            .ownPassword = ToAnsi(Settings().Get(kPDXDefaultPassword)),
                            .partnerPassword = defaults.partnerPassword,
                            .setup = setup,
                            .stations = chosen};
    const WizardFolders folders = DefaultWizardFolders(result.name);
    // The result keeps the folders in their encoded form, with placeholders such as $DATA$; only
    // creating them on disk needs the decoded path.
    result.inDir = folders.in;
    result.outDir = folders.out;
    ForceDirectories(DirMan().Decode(folders.in));
    ForceDirectories(DirMan().Decode(folders.out));
    const std::vector<std::string> keys = CreateWizardPartners(result);
    EXPECT_EQ(keys.size(), 1u);
    // Moves the folder from the temporary root to the instance's: /a/Odette/In/X under data root
    // /a becomes Odette/In/X below qx5.Root(). This relies on kBaseIn lying inside $DATA$, as a
    // folder elsewhere would give a relative path that climbs out with "..". It has to be worked
    // out while this root's DirMan can still decode the folder.
    const Path inDir = qx5.Root() / std::filesystem::relative(DirMan().Decode(folders.in), data.Root());
    data.Restart();
    CopyRoot(data, qx5);
    return inDir;
}

TEST(PartnerFromSetup, OneInstancesSetupDocumentMakesAWorkingPartnerOnAnother) {
    Instance sender;
    Instance receiver;
    const TempDir scratch;
    const Path setupFile = scratch / "qxa-setup.xml";
    PrepareSender(sender, receiver, setupFile);
    const Path inbox = PrepareReceiverFromSetup(receiver, sender, setupFile);
    // The receiver starts first, so that it is running before the sender has anything to deliver.
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();

    Spit(sender.Root() / "Drop" / "ORDERS", std::string(4096, 'o'));
    // The wait compares the complete listing, so an extra or differently named file does not
    // satisfy it. It looks at names alone; the 4096 bytes are compared afterwards.
    ASSERT_TRUE(
        WaitUntil([&] { return DirContent(inbox) == std::vector<std::string>{"ORDERS"}; }, std::chrono::seconds(120)))
        << sender.Output() << receiver.Output() << ShellOutput("tail -n 30 Log/QX-Protocol.txt", receiver.Root());
    EXPECT_EQ(Slurp(inbox / "ORDERS"), std::string(4096, 'o'));
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
}

} // namespace
} // namespace qx5::test
