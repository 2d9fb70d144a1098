/*
 * Drives the client/server module over a real socket as the remote user "ann" and checks how
 * ENGDAT packages leave and how received ones are announced. The first fixture sets up partners,
 * user and server, logs in and uploads two files; the second adds the address sheets that function
 * 112 draws on. Sending tests pass a request through Call and then look at the job list, since the
 * reply alone does not tell success from refusal. Receiving tests raise the transfer events
 * themselves and read ann's inbox with function 5. Both need the main loop pumped, which RunUntil
 * does.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_fields.h"
#include "engdat/engdat_frame.h"
#include "engdat/engdat_types.h"
#include "engdat/engpart/engpart_edit.h"
#include "engdat/engpart/engpart_profile.h"
#include "engdat/register_engdat.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "platform/files.h"
#include "remote/cs_server.h"
#include "remote/support/raw_client.h"
#include "users/remote_user_db.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

/// A job as the job list took it.
struct Inserted {
    // The ENGDAT message comes first, then the data files in the order of the request: for
    // axle.stp and wheel.igs, index 2 is the wheel.
    std::vector<Path> files;
    std::string remoteID;
};

/// "ann" may see only Acme, which sends ENGDAT version 2; Other sends ENGDAT too, and Plain does not. Ann is logged in
/// over the wire with an upload for Acme begun.
class ClientServerEngdat : public EdiProcessingTest {
protected:
    // The order matters: services and modules first, then the user, then the port settings, and
    // only then the server, which finds ann and her rights in place when she logs in at the end.
    ClientServerEngdat() {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        RegisterJobs(GetServices());
        RegisterEngdat(GetServices());
        RegisterUsers(GetServices());
        RegisterMessageHub(GetServices());
        // RemoteUserDB() is dereferenced next, so a module that did not start has to stop the
        // fixture here.
        if (!OdetteInit().InitModule("ENGDATMAN") || !OdetteInit().InitModule("REMOTEUSER"))
            throw Exception("The ENGDAT store or the remote users did not start");
        TRemoteUserDB& users = *RemoteUserDB();
        TRemoteUserGroup buyers = users.CreateNewGroup("Buyers");
        // Limits the members to partners that name their group. Acme and Plain name Buyers and are
        // visible to ann; Other names no group and stays hidden from her.
        buyers.SetRight(GroupRight::LimitedPartners, true);
        buyers.Save();
        TRemoteUser ann = users.CreateNewUser("ann");
        ann.SetPassword("pw");
        ann.AddToGroup(kClientServerUsers);
        ann.AddToGroup("Buyers");
        ann.Save();
        watch = JobList().AddActionHandler(false, [this](auto action, const TOdetJob& job, bool) {
            if (action == TJobListAction::jlaJobInserted)
                inserted.push_back({job.GetJobInfo().files, job.vrenJobNr});
        });
        Settings().Set(kClientServerActive, true);
        // Port 0 lets the system choose a free port. The listener is a temporary and ends with
        // this statement, before the server wants the port for itself.
        Settings().Set(kClientServerPort, TcpListener(0).Port());
        module.emplace();
        module->SetActive(true);
        // SetActive does not report a failed start; only Active tells.
        if (!module->Active())
            throw Exception("The server did not start");
        client.emplace(module->Port());
        LogIn();
        // The files sent with 103 arrive in this folder under the partner's outgoing one, and the
        // package is built from it.
        upload = acme.outDir / "CS-ann";
        // 100 begins an upload for the partner and gives no answer of its own, which shows as
        // module -1. 103 then carries one file each, and 0 means that it was taken.
        EXPECT_EQ(Call(100, "Acme").module, -1);
        for (const auto& [name, content] : {std::pair{"axle.stp", "axle"}, std::pair{"wheel.igs", "wheel"}})
            EXPECT_EQ(Call(103, name, {}, {}, content).Integer(0), 0);
    }
    // The client goes first, so that its connection ends while the server still runs. The ENGDAT
    // store is finalized last, when no request can reach it any more.
    ~ClientServerEngdat() override {
        client.reset();
        module.reset();
        OdetteInit().FinalizeModule("ENGDATMAN");
    }

    // Reads and writes in the exact order of the protocol; one read too few would leave bytes that
    // the next Reply takes for its own. Module 0 is the server itself: function 3 logs in, and
    // function 0 turns a module's name into its number. Function 0 of that module then gives the
    // client id that Call puts before its integers.
    void LogIn() {
        EXPECT_EQ(client->Line(), "OFTPInterface Password.\r\n");
        client->Receive(4); // the connection id
        client->Send(Request(0, 3, "ann,pw", {0}));
        EXPECT_EQ(client->Reply().Integer(0), 0);
        client->Send(Request(0, 0, "Client/Server"));
        moduleId = static_cast<int>(client->Reply().Integer(0));
        client->Send(Request(moduleId, 0, "ann"));
        clientId = client->Reply().Integer(0);
    }

    /// A function of ann's with her client id first; module -1 in the reply when it was not handled.
    WireMessage Call(int function, std::string text = {}, std::vector<std::int64_t> ints = {}, Bytes data = {},
                     std::optional<std::string> stream = {}) {
        // A test names only the function's own numbers: {2, 2} goes out as the client id, 2, 2.
        ints.insert(ints.begin(), clientId);
        const WireMessage request{.module = moduleId,
                                  .function = function,
                                  .text = std::move(text),
                                  .integers = std::move(ints),
                                  .data = std::move(data)};
        // The length of the stream is announced in the message and its bytes follow directly: for
        // "axle" 4 is announced, then the four letters are sent. Without a stream no length is
        // given.
        if (stream)
            client->Send(EncodeMessage(request, static_cast<std::int64_t>(stream->size())) + *stream);
        else
            client->Send(EncodeMessage(request));
        // A reply is read for each request, refused ones included, which keeps the connection in
        // step for the next call.
        return client->Reply();
    }

    /// The partner's settings as 120 gives them, split into their parts.
    std::vector<std::string> Settings120(std::string_view partner, std::int64_t* version = nullptr) {
        // Integer 1 of the reply is the ENGDAT version, 0 for a partner that takes none. For Acme
        // the text has five parts: the key code, the list of enhanced fields, two that the tests
        // send back untouched, and a last one that they replace by file descriptions.
        const WireMessage reply = Call(120, std::string(partner));
        if (version)
            *version = reply.Integer(1);
        return ParseCommaText(reply.text, {.delimiter = '|', .strict = true});
    }

    /// A file description as 121 takes it: the original name first.
    static std::string Description(std::string_view name) {
        // The fields are joined by commas, while the descriptions are joined by '|' with the other
        // parts, so a whole description stays one part of the request.
        return ToCommaText(std::vector<std::string>{std::string(name), "STP", "AP214"});
    }

    bool JobArrives() {
        // The job is queued in this process, so waiting without ProcessPending would never see it
        // inserted.
        return RunUntil([&] {
            JobList().ProcessPending();
            return !inserted.empty();
        });
    }
    /// A refused request moves nothing: a build that was queued would have taken the files at once.
    void ExpectNothingQueued() {
        JobList().ProcessPending();
        EXPECT_THAT(inserted, SizeIs(0));
        EXPECT_EQ(Slurp(upload / "axle.stp"), "axle");
        EXPECT_EQ(Slurp(upload / "wheel.igs"), "wheel");
    }

    // Member initializers run before the constructor's body, so the three partners exist before
    // the user is made and the server starts.
    const TestPartner acme = AddOFTPPartner("Acme", [](TOFTPPartnerEdit& edit) {
        edit.SetUserGroups("Buyers");
        edit.SetFlagsField(PartnerFlag::EngDatVersion, '2');
    });
    // Takes ENGDAT but names no user group: the partner whose key and name ann must not get
    // anywhere with.
    const TestPartner other =
        AddOFTPPartner("Other", [](TOFTPPartnerEdit& edit) { edit.SetFlagsField(PartnerFlag::EngDatVersion, '2'); });
    // Visible to ann but without the version flag, the counterpart to Other.
    const TestPartner plain = AddOFTPPartner("Plain", [](TOFTPPartnerEdit& edit) { edit.SetUserGroups("Buyers"); });
    // Empty until the body of the constructor has stored the port; the destructor resets client
    // and module in its own order.
    std::optional<CSServer2> module;
    std::optional<RawClient> client;
    int moduleId = 0;
    std::int64_t clientId = -1;
    Path upload;
    std::vector<Inserted> inserted;
    // Declared after inserted, which its handler fills, and therefore destroyed before it.
    std::optional<Subscription> watch;
};

TEST_F(ClientServerEngdat, ThePartnersSettingsGoOutAndComeBackAsOnePackageOfTheUpload) {
    std::int64_t version = -1;
    std::vector<std::string> settings = Settings120("Acme", &version);
    EXPECT_EQ(version, 2);
    ASSERT_THAT(settings, SizeIs(5));
    EXPECT_EQ(settings[0], acme.keyCode);
    // A partner without ENGDAT says so; one that ann may not see is none of her business.
    const WireMessage none = Call(120, "Plain");
    EXPECT_EQ(none.Integer(1), 0);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(Call(120, "Other").module, -1);
    // The address list says which partners take ENGDAT.
    const std::vector<std::string> addresses = SplitLines(Call(2).text);
    // Two lines for three partners: Other is left out. The ending "~e2" carries Acme's version,
    // and Plain has no such mark.
    ASSERT_THAT(addresses, SizeIs(2));
    EXPECT_THAT(addresses[0], ::testing::EndsWith("~e2"));
    EXPECT_THAT(addresses[1], Not(HasSubstr("~e")));

    // The last part gives way to one description per file, so five parts become six.
    settings.pop_back();
    settings.push_back(Description("axle.stp"));
    settings.push_back(Description("wheel.igs"));
    const std::string text = ToCommaText(settings, {.delimiter = '|', .strict = true});
    // The two numbers are the ENGDAT version and the count of descriptions that follow.
    EXPECT_EQ(Call(121, text, {2, 2}).module, -1) << "121 answers nothing";
    ASSERT_TRUE(JobArrives());
    ASSERT_THAT(inserted[0].files, SizeIs(3));
    EXPECT_EQ(inserted[0].remoteID, "CS-ann");
    EXPECT_THAT(Slurp(inserted[0].files[0]), HasSubstr("ENGDAT:002"));
    EXPECT_THAT(Slurp(inserted[0].files[0]), HasSubstr("wheel.igs"));
    EXPECT_EQ(Slurp(inserted[0].files[2]), "wheel");
    EXPECT_TRUE(std::filesystem::is_empty(upload)) << "the files went into the package";
    // The upload is over: another 121 finds none.
    EXPECT_EQ(Call(121, text, {2, 2}).module, -1);
}

TEST_F(ClientServerEngdat, ARequestThatBreaksARuleBuildsNothingAndLeavesTheUpload) {
    std::vector<std::string> settings = Settings120("Acme");
    ASSERT_THAT(settings, SizeIs(5));
    // Makes a request that is right except for what the caller changes, so that each case below
    // breaks a single rule and a refusal can be put down to it.
    const auto with = [&](std::string key, std::vector<std::string> files, std::string userPart = "12") {
        std::vector<std::string> parts = settings;
        parts[0] = std::move(key);
        // The enhanced fields are a list inside one part. It is taken apart, changed at one index
        // and joined again before the parts themselves are joined.
        std::vector<std::string> enhanced = SplitFieldList(parts[1], kEnhancedFieldCount);
        enhanced[static_cast<std::size_t>(EnhancedField::UserFilePart)] = std::move(userPart);
        parts[1] = ToCommaText(enhanced);
        parts.pop_back();
        parts.insert(parts.end(), files.begin(), files.end());
        return ToCommaText(parts, {.delimiter = '|', .strict = true});
    };
    const struct {
        const char* what;
        std::string text;
        std::vector<std::int64_t> ints;
    } refused[]{
        {"another partner's key", with(other.keyCode, {Description("axle.stp")}), {2, 1}},
        {"a name out of the folder", with(acme.keyCode, {Description("../../Other/x")}), {2, 1}},
        {"a file that was not uploaded", with(acme.keyCode, {Description("gone.stp")}), {2, 1}},
        {"fewer descriptions than said", with(acme.keyCode, {Description("axle.stp")}), {2, 2}},
        {"a version that is none", with(acme.keyCode, {Description("axle.stp")}), {7, 1}},
        {"a user part that leads elsewhere", with(acme.keyCode, {Description("axle.stp")}, "../x"), {2, 1}},
    };
    for (const auto& request : refused) {
        SCOPED_TRACE(request.what);
        // A refused 121 ends the upload although the files stay, so each round has to begin it
        // anew. Otherwise the later cases would be refused for lack of an upload and prove nothing
        // about their own rule.
        EXPECT_EQ(Call(100, "Acme").module, -1);
        // An accepted 121 gives -1 as well, so the proof lies in the check that follows: no job,
        // and both files still in the folder.
        EXPECT_EQ(Call(121, request.text, request.ints).module, -1);
        ExpectNothingQueued();
    }
    // Without an upload begun, nothing is built either.
    EXPECT_EQ(Call(121, with(acme.keyCode, {Description("axle.stp")}), {2, 1}).module, -1);
    ExpectNothingQueued();
}

TEST_F(ClientServerEngdat, AReceivedMessageThatCannotBeReadIsToldInTheLogAndAnnouncedToNobody) {
    module->SetActive(true);
    TOdetteInterface& events = OdetteInterface();
    const ConnectionId id = events.BeginConnection({});
    events.SetParams(id, {.name = "Acme", .keyCode = acme.keyCode, .inDir = acme.inDir});
    const std::string name = "ENG25012409153000012002001";
    // Begins like an EDIFACT interchange and breaks off, so the file is found as a message but
    // cannot be read.
    Spit(acme.inDir / name, "UNB+broken");
    events.StartReceivingFile(id, {.name = name, .folder = acme.inDir, .fileId = 5}, 0, 0);
    events.EndReceivingFile(id, true, "", 0);
    events.PostProcFinished(id, true);
    EXPECT_TRUE(RunUntil([&] {
        return Log().Contains("The ENGDAT message \"" + name +
                              "\" from \"Acme\" cannot be read, so no remote client "
                              "is told of it: ");
    })) << ::testing::PrintToString(Log().Errors());
    // Nothing was put into ann's inbox although she may see Acme: the reason is the unreadable
    // message, not her rights.
    EXPECT_EQ(Call(5, {}, {0}).text, "");
}

TEST_F(ClientServerEngdat, AReceivedMessageReachesThePartnersUsersAndNoneThatItsCodeNamesButMayNotSeeThePartner) {
    TRemoteUserDB& users = *RemoteUserDB();
    TRemoteUserGroup others = users.CreateNewGroup("Others");
    // Bob is limited to the partners of Others. Acme names only Buyers, so he may not see it,
    // whatever a message says.
    others.SetRight(GroupRight::LimitedPartners, true);
    others.Save();
    TRemoteUser bob = users.CreateNewUser("bob");
    bob.SetPassword("pw");
    bob.AddToGroup(kClientServerUsers);
    bob.AddToGroup("Others");
    bob.Save();
    module->SetActive(true); // takes bob in

    // A package for Acme whose routing code names bob, received back from Acme.
    std::vector<std::string> settings = Settings120("Acme");
    ASSERT_THAT(settings, SizeIs(5));
    std::vector<std::string> enhanced = SplitFieldList(settings[1], kEnhancedFieldCount);
    enhanced[static_cast<std::size_t>(EnhancedField::UnhForward)] = "bob";
    settings[1] = ToCommaText(enhanced);
    // Takes the place of the last part, so the request has one description and its count is 1. The
    // uploaded wheel.igs is not named in it.
    settings.back() = Description("axle.stp");
    EXPECT_EQ(Call(121, ToCommaText(settings, {.delimiter = '|', .strict = true}), {2, 1}).module, -1);
    ASSERT_TRUE(JobArrives());
    TOdetteInterface& events = OdetteInterface();
    const ConnectionId id = events.BeginConnection({});
    // The connection carries the partner's user groups: Buyers, which has ann as a member and not
    // bob.
    events.SetParams(
        id,
        {.name = "Acme", .keyCode = acme.keyCode, .specialFunctions = {{"UserGroups", "Buyers"}}, .inDir = acme.inDir});
    for (const Path& file : inserted[0].files) {
        // Each file is in place before its events are raised, as it would be after a real
        // transfer.
        std::filesystem::copy_file(file, acme.inDir / file.filename());
        events.StartReceivingFile(id, {.name = file.filename(), .folder = acme.inDir, .fileId = 5}, 0, 0);
        events.EndReceivingFile(id, true, "", 0);
    }
    // A plain file beside it is not announced.
    Spit(acme.inDir / "note.txt", "note");
    events.StartReceivingFile(id, {.name = "note.txt", .folder = acme.inDir, .fileId = 6}, 0, 0);
    events.EndReceivingFile(id, true, "", 0);
    // Comes once, after the events of all three files. The single line expected in the inbox
    // stands for the whole package, not for one file.
    events.PostProcFinished(id, true);
    std::string inbox;
    // The announcement is made while the loop runs, so 5 is asked again until its text is no
    // longer empty.
    ASSERT_TRUE(RunUntil([&] {
        inbox = Call(5, {}, {0}).text;
        return !inbox.empty();
    }));
    const std::vector<std::string> parts = ParseCommaText(inbox, {.delimiter = '|', .strict = true});
    ASSERT_GE(parts.size(), 4u) << inbox;
    EXPECT_EQ(parts[0], "Acme");
    EXPECT_THAT(parts[1], ::testing::StartsWith("1,1,")) << inbox;
    // The package goes by the first 23 characters of its message file's name.
    EXPECT_EQ(parts[2], inserted[0].files[0].filename().native().substr(0, 23));
    EXPECT_EQ(parts[3], "002~axle.stp");
    EXPECT_THAT(inbox, Not(HasSubstr("note.txt")));
    EXPECT_THAT(SplitLines(inbox), SizeIs(1));
    // The check finds the package's first data file and keeps the line.
    EXPECT_EQ(Call(5, {}, {1}).text, inbox);
    // Bob never logs in here, so his box file is the place where a wrong announcement would show.
    EXPECT_FALSE(FileExists(DirMan().Decode("$DATA$\\cs2\\bob.box"))) << "bob may not see Acme";
}

/// The own sheet and Acme's, with a department and end receiver each that 112 names by number.
class ClientServerEngpart : public ClientServerEngdat {
protected:
    // The base class has already started the server and begun the upload, so the sheets reach a
    // server that is running. The numbers given here are the ones 112 sends: own department 3 with
    // receiver 5, partner department 4 with receiver 8.
    ClientServerEngpart() {
        using namespace engpart;
        Absender own;
        EndEmpf3 mia;
        mia.Nummer = 5;
        mia.Name = "Mia";
        mia.refFirma = 1;
        mia.refWerk = 1;
        own.departments = {{.Nummer = 3, .AbtBez = "Design", .names = {mia}}};
        // The folder has to be there before the sheet is saved into it.
        ForceDirectories(OwnProfilePath().parent_path());
        own.SaveToFile(OwnProfilePath());
        Empfaenger partner;
        EndEmpf3 bob;
        bob.Nummer = 8;
        bob.Name = "Bob";
        bob.refFirma = 1;
        bob.refWerk = 1;
        Anschrift3 works;
        // The number that Bob's refWerk points to.
        works.nummer = 1;
        works.Werk = "Works";
        works.VerEngDat = "2";
        // front() needs a firm to be there already; none is added here.
        partner.firmen.front().werke = {works};
        // Department 1 exists but has nobody in it, for the case in which a known department is
        // refused for its missing receiver.
        partner.departments = {{.Nummer = 1, .AbtBez = "Empty", .names = {}},
                               {.Nummer = 4, .AbtBez = "Body", .names = {bob}}};
        partner.SaveToFile(PartnerProfilePath(acme.keyCode));
    }

    /// File descriptions as a client program sends them: each field in 256 bytes, its length first.
    static Bytes Records(const std::vector<std::string>& drawingNumbers) {
        Bytes data;
        // One block per file, made of a 256-byte field for each member from FName1 to DDate in
        // that order. Only the drawing number is filled; the others have length 0.
        for (const std::string& number : drawingNumbers)
            for (int member = static_cast<int>(EngFileInfo::FName1); member <= static_cast<int>(EngFileInfo::DDate);
                 ++member) {
                const std::string value = member == static_cast<int>(EngFileInfo::DNumber) ? number : "";
                Bytes field(256, '\0');
                // The length has a single byte, so a value may have at most 255 characters, which
                // is also all that fits behind it. "4711" gives the byte 4, the four digits and
                // 251 zero bytes.
                field[0] = static_cast<char>(value.size());
                field.replace(1, value.size(), value);
                data += field;
            }
        return data;
    }
};

TEST_F(ClientServerEngpart, TheChosenDepartmentsAndReceiversAndTheDescriptionsMakeThePackage) {
    // The first line names the partner and the others the files, whose descriptions follow in the
    // same order: 4711 belongs to axle.stp, 4712 to wheel.igs. The four numbers are own department
    // and receiver, then the partner's.
    EXPECT_EQ(Call(112, "Acme\r\naxle.stp\r\nwheel.igs", {3, 5, 4, 8}, Records({"4711", "4712"})).module, -1);
    ASSERT_TRUE(JobArrives());
    ASSERT_THAT(inserted[0].files, SizeIs(3));
    EXPECT_EQ(inserted[0].remoteID, "CS-ann");
    const std::string message = Slurp(inserted[0].files[0]);
    for (const char* text : {"Design", "Mia", "Body", "Bob", "4711", "4712", "wheel.igs"})
        EXPECT_THAT(message, HasSubstr(text));
    EXPECT_TRUE(std::filesystem::is_empty(upload));
}

TEST_F(ClientServerEngpart, UnknownPartiesACutDescriptionBlockOrAFileNotUploadedBuildNothing) {
    // Each case departs from the accepted request of the test above in one respect, so the refusal
    // can only come from that.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::int64_t> numbers;
        Bytes data;
    } refused[]{
        {"an unknown own department", "Acme\r\naxle.stp", {9, 5, 4, 8}, Records({"1"})},
        {"a partner department without receivers", "Acme\r\naxle.stp", {3, 5, 1, 8}, Records({"1"})},
        {"one description for two files", "Acme\r\naxle.stp\r\nwheel.igs", {3, 5, 4, 8}, Records({"1"})},
        {"a file not uploaded", "Acme\r\ngone.stp", {3, 5, 4, 8}, Records({"1"})},
        {"a name out of the folder", "Acme\r\n../Other/axle.stp", {3, 5, 4, 8}, Records({"1"})},
        {"another partner", "Other\r\naxle.stp", {3, 5, 4, 8}, Records({"1"})},
    };
    for (const auto& request : refused) {
        SCOPED_TRACE(request.what);
        EXPECT_EQ(Call(100, "Acme").module, -1);
        EXPECT_EQ(Call(112, request.text, request.numbers, request.data).module, -1);
        ExpectNothingQueued();
    }
}

} // namespace
} // namespace qx5::test
