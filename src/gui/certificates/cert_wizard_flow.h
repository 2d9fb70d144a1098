#pragma once

#include "gui/certificates/cert_wizard_values.h"
#include "security/certdb/cert_reference.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The way through the certificate wizard, without a widget: which page comes first, where Back and Next lead, what
/// the caption above each page says and which methods the first page offers. The wizard shows what these decide.

/// The title and description above a page.
struct PageCaption {
    std::string title;
    std::string description;
};
/// `chainShown`: the preview shows a chain that a server presented, not one certificate.
PageCaption CaptionOf(WizardPage page, const CertWizardValues& values, bool chainShown);

WizardPage FirstPage(TSelectCertMode mode);

/// Where Back leads from a page, and whether the usage page is to be filled afresh when it is shown again.
struct BackStep {
    std::optional<WizardPage> target; ///< none: Back leads nowhere from here
    bool usagesAfresh = false;
};
/// Takes back, in `values`, what the page that is left had brought.
BackStep StepBack(WizardPage page, CertWizardValues& values);

/// Where Next leads once a page is done, for the pages whose way on the values decide; none: the wizard finishes.
/// The method and store pages choose their way themselves, by the operator's choice.
std::optional<WizardPage> AfterPage(WizardPage page, const CertWizardValues& values);
/// Whether Next says "Finish" on the page.
bool FinishesOn(WizardPage page, const CertWizardValues& values);

/// The buttons of the method page, in the order in which it shows them.
inline constexpr TSelectCertMethod kMethodOrder[] = {
    TSelectCertMethod::scmCommonNameIssuer,
    TSelectCertMethod::scmOwnStore,
    TSelectCertMethod::scmFile,
    TSelectCertMethod::scmWinStore,
    TSelectCertMethod::scmCreateSelfSigned,
    TSelectCertMethod::scmCertificateReq,
    TSelectCertMethod::scmDirectConnection,
    TSelectCertMethod::scmText,
};
/// What the method page offers.
struct MethodOffer {
    TSelectCertMethods shown;
    bool directEnabled = false;                 ///< a host to ask is known
    std::optional<TSelectCertMethod> preferred; ///< the default button
    bool ownStoreWithRequests = false;          ///< the own store offers outstanding requests too
};
MethodOffer OfferedMethods(const CertWizardValues& values);

/// The store whose certificates the store page lists for a mode.
TCertDBStore StoreOf(TSelectCertMode mode);

/// Where a direct connection asks for the certificate: an FTP server that speaks explicit TLS, or a TLS server.
struct FetchTarget {
    bool ftp = false;
    std::string host;
    int port = 0;        ///< for FTP: 21 when none is set
    std::string address; ///< for TLS: the host, with ":port" where a port is set
};
FetchTarget FetchTargetOf(const CertWizardValues& values);

/// The issuers that the identification page offers, by common name without regard to case, and the one to select:
/// the one whose subject is `current`, or else the first whose common name is that of `current`; -1 for none.
struct IssuerChoice {
    std::vector<std::string> names;
    std::vector<std::string> subjects;
    int selected = -1;
};
IssuerChoice IssuerChoices(const std::vector<std::string>& issuerSubjects, const std::string& current);
/// What the identification page shows of a subject: its common name where it holds nothing else.
std::string ShownSubject(const std::string& subject);

} // namespace qx5
