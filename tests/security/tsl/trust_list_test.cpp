/*
 * Runs the certificate database against trust lists served by a local web server that the settings
 * name as the HTTP proxy. Good() builds a properly signed list naming one authority, Update()
 * serves a body and pumps events until the update is over, and Trusts() has the validator judge a
 * fresh leaf of an issuer. Updates run in the background, so a status may only be read once
 * GetIsUpdating() has turned false. The tests cover start-up, forged lists, expiry, validation
 * during an update, and the file that keeps the user's own lists.
 */
#include "common/settings/proxy.h"
#include "common/startup/odette_init.h"
#include "foundation/text.h"
#include "security/certdb/cert_paths.h"
#include "security/register.h"
#include "security/support/security_fixture.h"
#include "security/support/trust_list_builder.h"
#include "security/support/web_server.h"
#include "security/validation/security_settings.h"

#include <latch>

namespace qx5::test {
namespace {

using namespace trust_list;
using enum TTSLStatus;

/// Odette's list comes from a proxy of the test's own.
class TrustList : public SecurityTest {
protected:
    // The members are initialised before this body runs, so the port of web is already known here.
    TrustList() {
        Settings().Set(kUseProxy, true);
        Settings().Set(kProxyHost, "127.0.0.1");
        Settings().Set(kProxyPort, web.Port());
        Settings().Set(kOdetteTSLUnsecure, true);
        Settings().Set(kUseTSL, true);
    }

    // A negative number of days gives a list whose next update is already overdue.
    std::string Good(int nextUpdateInDays = 30) {
        return Signed(Scheme(nextUpdateInDays) + Providers("!") + Naming(listed), signer);
    }
    static TCertTSLStore& Odette() { return *CertDB().Trust().TSLList()->Stores().at(0); }
    bool Trusts(const Identity& issuer) {
        return CertDB().Trust().Validate(pki.Issue(issuer, {"Leaf"}).cert).IsValid();
    }

    // With the default argument the list is downloaded even if a copy exists. Passing {} leaves
    // that out, so a copy already on disk or in memory is used.
    TTSLStatus Update(const std::string& served, TSLUpdate update = {.forceDownload = true}) {
        web.Serve(kOdettePath, served);
        CertDB().Trust().TSLList()->Update(update);
        EXPECT_TRUE(RunUntil([] { return !CertDB().Trust().TSLList()->GetIsUpdating(); }));
        return Odette().Info().status;
    }

    WebServer web;
    const Identity signer = pki.Issue(TrustedAuthority(), {.name = "Operator", .fromDay = -100});
    const Identity listed = pki.Authority("Listed");
    const Identity rogue = pki.Authority("Rogue");
};

TEST_F(TrustList, TheDatabaseIsReadyOnceItsListsHaveLoaded) {
    web.Serve(kOdettePath, Good());
    Restart();
    RegisterSecurity(GetServices());
    bool ready = false;
    OdetteInit().SetOnSecurityInitFinished([&] { ready = true; });
    OdetteInit().InitModule("SECURITY1");
    OdetteInit().InitModule("SECURITY2");
    // InitModule() only starts the loading. The callback comes from the event loop, so it cannot
    // have run yet.
    EXPECT_FALSE(ready);
    ASSERT_TRUE(RunUntil([&] { return ready; }));
    EXPECT_TRUE(Trusts(listed));
    // Good() also carries a provider entry of "!". It is logged as unreadable, and the rest of the
    // list still loads.
    EXPECT_TRUE(Log().Contains("Error reading certificate data: "));
    EXPECT_EQ(Odette().Info().sigCert, signer.cert);

    Update("not asked for", {});
    // An update that is not forced leaves the loaded list alone, so the count stays at the one
    // request made at start-up.
    EXPECT_EQ(web.Requests(kOdettePath), 1);
    Settings().Set(kUseTSL, false);
    EXPECT_FALSE(Trusts(listed));
}

TEST_F(TrustList, TheDatabaseDoesNotWaitLongForASignersRevocationList) {
    const std::string crlAddress = "crlDistributionPoints=URI:" + web.Url("/crl");
    const Identity slow = pki.Issue(TrustedAuthority("Slow CA"), {"Operator", crlAddress, -100});
    web.Serve(kOdettePath, Signed(Scheme(30) + Naming(listed), slow));
    // The handler shares ownership of the latch because web, a member of the fixture, outlives
    // this function's locals.
    const auto answer = std::make_shared<std::latch>(1);
    web.Serve("/crl", [answer](BytesView) {
        answer->wait();
        return "";
    });
    Restart();
    TestClock clock(Now());
    RegisterSecurity(GetServices());
    OdetteInit().InitModule("SECURITY1");
    OdetteInit().InitModule("SECURITY2");
    // The clock may move only once the fetch is under way, or the 20 seconds would not be spent
    // waiting for it.
    EXPECT_TRUE(RunUntil([&] { return web.Requests("/crl") == 1; }));
    clock.Advance(std::chrono::seconds(20));
    ProcessEvents();
    EXPECT_TRUE(CertDB().Trust().GetInitialized());

    // Lets the server's handler return. Its empty answer is no revocation list, yet the trust list
    // is accepted.
    answer->count_down();
    ASSERT_TRUE(RunUntil([] { return !CertDB().Trust().TSLList()->GetIsUpdating(); }));
    EXPECT_TRUE(Trusts(listed));
}

TEST_F(TrustList, NoForgeryIsTrustedOrReplacesTheGoodCopy) {
    const std::string good = Good();
    const std::string forged = Scheme(30) + Naming(rogue);
    // The last two entries cannot be read as a list at all. In "signed in part" the signature
    // refers to "#scheme" alone, which leaves the naming of the rogue uncovered. In "wrapped" the
    // forged content stands before the complete signed list, so a good signature is present but
    // belongs to the inner list.
    const std::tuple<const char*, std::string, TTSLStatus> forgeries[] = {
        {"altered", ReplaceAll(good, Naming(listed), Naming(rogue)), tsVerifyError},
        {"self-signed", Signed(forged, rogue), tsVerifyError},
        {"unknown signer", Signed(forged, pki.Issue(rogue, {.name = "Operator", .fromDay = -100})), tsVerifyError},
        {"unsigned", List(forged), tsVerifyError},
        {"signed in part", Signed(forged, signer, "#scheme"), tsVerifyError},
        {"wrapped", List(forged + good.substr(good.find("<Trust"))), tsVerifyError},
        {"no list", "<html/>", tsProcessError},
        {"no XML", "Sorry", tsProcessError},
    };
    for (const auto& [name, list, status] : forgeries) {
        // Without a file the forgery has nothing to fall back on, and the unforced update after it
        // has to download the good list.
        std::filesystem::remove(Odette().FileName());
        EXPECT_EQ(Update(list), status) << name;
        EXPECT_NE(Odette().Info().lastError.Shown(), "") << name;
        ASSERT_EQ(Update(good, {}), tsLoaded) << name;
        // Now the same forgery meets a good copy: neither the file nor the certificates in use may
        // change.
        Update(list);
        EXPECT_EQ(Slurp(Odette().FileName()), good) << name;
        EXPECT_EQ(Odette().Certificates(), CertificateList{listed.cert}) << name;
    }
    // The signature still verifies with this addition inside its own element, so the list is
    // loaded, but nothing found there may count as listed.
    EXPECT_EQ(Update(ReplaceAll(good, "</Signature>", "<Object>" + List(Naming(rogue)) + "</Object></Signature>")),
              tsLoaded);
    EXPECT_FALSE(Trusts(rogue));
}

TEST_F(TrustList, AnExpiredListHasTwoWeeksOfGrace) {
    // The file is written directly and the served body is empty, so the outcome depends on the
    // local copy: 15 days overdue is refused, 14 days is accepted with a log entry.
    Spit(Odette().FileName(), Good(-15));
    EXPECT_EQ(Update("", {}), tsErrExpired);
    EXPECT_FALSE(Trusts(listed));
    Spit(Odette().FileName(), Good(-14));
    EXPECT_EQ(Update("", {}), tsLoaded);
    EXPECT_TRUE(Log().Contains("TSL \"Odette OFTP2 TSL\" is expired."));
    EXPECT_TRUE(Trusts(listed));
}

TEST_F(TrustList, ItsIssuersStayTrustedDuringAnUpdate) {
    Update(Good());
    CertDB().Trust().TSLList()->Update({.forceDownload = true});
    CertDB().Trust().UpdateValidator();
    // Proves that the update is still running, without which the next check would show nothing.
    EXPECT_TRUE(CertDB().Trust().TSLList()->GetIsUpdating());
    EXPECT_TRUE(Trusts(listed));
}

TEST_F(TrustList, TheUsersListsSurviveARestartAndADamagedFileIsKept) {
    CertDB().Trust().TSLList()->Add("https://a.b/c/d.xml");
    CertDB().Trust().TSLList()->Save();
    RestartSecurity();
    EXPECT_EQ(CertDB().Trust().TSLList()->Stores().at(1)->GetName(), "TSL (https://a.b/c/d.xml)");

    // The elements are never closed, so parsing fails. Only the built-in list is left, and the
    // user's file survives under a new name.
    const Path file = PutFile(kTSLListFile, "<qx5><tsllist>");
    RestartSecurity();
    EXPECT_EQ(CertDB().Trust().TSLList()->Stores().size(), 1);
    EXPECT_EQ(Slurp(file.native() + ".damaged"), "<qx5><tsllist>");
    EXPECT_TRUE(Log().Contains("XML parse error in line 1"));
}

TEST(TrustListFile, IsNamedAfterItsAddress) {
    for (const auto& [uri, name] : {std::pair{"https://a.b/c/d.xml", "a_b-c-d_xml.xml"},
                                    {"https://a:8443/x/y.xml", "8443-x-y_xml.xml"},
                                    {"http://a.b/list", "a_b-list.b-list"},
                                    {"http://", ""}})
        EXPECT_EQ(TCertTSLStore::TSLURIToFileName(uri), name);
}

} // namespace
} // namespace qx5::test
