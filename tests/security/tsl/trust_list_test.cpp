#include "common/settings/proxy.h"
#include "common/startup/odette_init.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "security/certdb/cert_paths.h"
#include "security/register.h"
#include "security/security_settings.h"
#include "security/support/security_fixture.h"
#include "security/support/web_server.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using enum TTSLStatus;

constexpr const char* kOdettePath = "/TSL/TSL_OFTP2.XML";

std::string Providers(const std::string& base64) {
    return "<TrustServiceProviderList><TrustServiceProvider><TSPServices><TSPService><ServiceInformation>"
           "<ServiceDigitalIdentity><DigitalId><X509Certificate>" +
           base64 +
           "</X509Certificate></DigitalId>"
           "</ServiceDigitalIdentity></ServiceInformation></TSPService></TSPServices></TrustServiceProvider>"
           "</TrustServiceProviderList>";
}

std::string List(const std::string& contents) {
    return R"(<TrustServiceStatusList xmlns="http://uri.etsi.org/02231/v2#">)" + contents + "</TrustServiceStatusList>";
}

std::string Scheme(int nextUpdateInDays) {
    const auto time = [](int days) {
        return DateTimeToStrFmt("YYYY-MM-DDThh:mm:ssZ", DateTime::FromSystemUtc(SystemNow() + std::chrono::days(days)));
    };
    return Format(R"(<SchemeInformation Id="scheme"><ListIssueDateTime>%s</ListIssueDateTime>)"
                  "<NextUpdate><dateTime>%s</dateTime></NextUpdate></SchemeInformation>",
                  time(-30), time(nextUpdateInDays));
}

/// Odette's list comes from a proxy of the test's own.
class TrustList : public SecurityTest {
protected:
    TrustList() {
        Settings().Set(kUseProxy, true);
        Settings().Set(kProxyHost, "127.0.0.1");
        Settings().Set(kProxyPort, web.Port());
        Settings().Set(kOdetteTSLUnsecure, true);
        Settings().Set(kUseTSL, true);
    }

    std::string Signed(const std::string& contents, const Identity& by, const std::string& uri = "") {
        const std::string signature = Format(R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>
            <CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
            <SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"/><Reference URI="%s">
            <Transforms><Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>
            <DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference></SignedInfo>
            <SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>)",
                                             uri);
        return ShellOutput(Format("xmlsec1 --sign --id-attr:Id SchemeInformation --privkey-pem %s,%s %s", by.keyFile,
                                  by.certFile, Spit(pki.Dir() / "list.xml", List(contents + signature))));
    }

    std::string Good(int nextUpdateInDays = 30) {
        return Signed(Scheme(nextUpdateInDays) + Providers("!") + Naming(listed), signer);
    }
    static std::string Naming(const Identity& issuer) { return Providers(ToBase64(issuer.cert.ToDer())); }
    static TCertTSLStore& Odette() { return *CertDB().TSLList()->Stores().at(0); }
    bool Trusts(const Identity& issuer) { return CertDB().Validate(pki.Issue(issuer, {"Leaf"}).cert).IsValid(); }

    TTSLStatus Update(const std::string& served, TSLUpdate update = {.forceDownload = true}) {
        web.Serve(kOdettePath, served);
        CertDB().TSLList()->Update(update);
        EXPECT_TRUE(RunUntil([] { return !CertDB().TSLList()->GetIsUpdating(); }));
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
    EXPECT_FALSE(ready);
    ASSERT_TRUE(RunUntil([&] { return ready; }));
    EXPECT_TRUE(Trusts(listed));
    EXPECT_TRUE(Log().Contains("Error reading certificate data: "));
    EXPECT_EQ(Odette().Info().sigCert, signer.cert);

    Update("not asked for", {});
    EXPECT_EQ(web.Requests(kOdettePath), 1);
    Settings().Set(kUseTSL, false);
    EXPECT_FALSE(Trusts(listed));
}

TEST_F(TrustList, NoForgeryIsTrustedOrReplacesTheGoodCopy) {
    const std::string good = Good();
    const std::string forged = Scheme(30) + Naming(rogue);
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
        std::filesystem::remove(Odette().FileName());
        EXPECT_EQ(Update(list), status) << name;
        EXPECT_NE(Odette().Info().lastError, "") << name;
        ASSERT_EQ(Update(good, {}), tsLoaded) << name;
        Update(list);
        EXPECT_EQ(Slurp(Odette().FileName()), good) << name;
        EXPECT_EQ(Odette().Certificates(), CertificateList{listed.cert}) << name;
    }
    EXPECT_EQ(Update(ReplaceAll(good, "</Signature>", "<Object>" + List(Naming(rogue)) + "</Object></Signature>")),
              tsLoaded);
    EXPECT_FALSE(Trusts(rogue));
}

TEST_F(TrustList, AnExpiredListHasTwoWeeksOfGrace) {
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
    CertDB().TSLList()->Update({.forceDownload = true});
    CertDB().UpdateValidator();
    EXPECT_TRUE(CertDB().TSLList()->GetIsUpdating());
    EXPECT_TRUE(Trusts(listed));
}

TEST_F(TrustList, TheUsersListsSurviveARestartAndADamagedFileIsKept) {
    CertDB().TSLList()->Add("https://a.b/c/d.xml");
    CertDB().TSLList()->Save();
    RestartSecurity();
    EXPECT_EQ(CertDB().TSLList()->Stores().at(1)->GetName(), "TSL (https://a.b/c/d.xml)");

    const Path file = PutFile(kTSLListFile, "<qx5><tsllist>");
    RestartSecurity();
    EXPECT_EQ(CertDB().TSLList()->Stores().size(), 1);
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
