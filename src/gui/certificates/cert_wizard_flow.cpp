/*
 * Answers the wizard's questions about route, captions and offers from a page and the values
 * gathered so far, keeping no state between calls. AfterPage gives the way forward, an empty
 * result meaning that the wizard finishes, and FinishesOn asks that same function, so the button
 * text and the step agree. StepBack is the one function here that changes the values: for some
 * pages it drops results or restores the chosen method, so call it once per real step back, not as
 * a query. The rest derives what single pages show: methods, store, connection target and issuer
 * list.
 */
#include "gui/certificates/cert_wizard_flow.h"

#include "platform/format.h"
#include "platform/text_match.h"
#include "security/validation/cert_texts.h"

#include <algorithm>
#include <numeric>

namespace qx5 {

namespace {

using enum TSelectCertMethod;
using enum WizardPage;

PageCaption StoreCaption(const CertWizardValues& values) {
    // The own store is offered even when selectMethods lacks it, so membership here tells whether
    // requests are listed too, the same test as ownStoreWithRequests in OfferedMethods. The second
    // condition lets a chosen Windows store reach its own caption below although the set holds
    // scmOwnStore.
    if (values.selectMethods.Contains(scmOwnStore) && values.selectedMethod != scmWinStore)
        return {Tr("Select certificate or certificate request"),
                Tr("Select previously imported certificate or previously generated certificate request.")};
    if (values.selectedMethod == scmWinStore)
        return {Tr("Select certificate"),
                Tr("Select the certificate you want to import from the windows certificate store.")};
    return {Tr("Select certificate"), Tr("Select a previously imported certificate.")};
}

/// The pages that make a key pair share their title.
PageCaption CreationCaption(WizardPage page, bool request) {
    const std::string title = request ? Tr("Create certificate signing request") : Tr("Create self signed certificate");
    switch (page) {
    case tshSelectFields: return {title, Tr("Enter data for certificate.")};
    case tshAlternativeSubject: {
        std::string description = Tr("Enter additional, optional information to be included in the certificate.");
        // A request carries no dates (RequestSpecFrom sets none), so only a self-signed
        // certificate gets the sentence on the validity period.
        if (!request)
            description += "\n" + Tr("You can also adjust the validity period of the certificate.");
        return {title, description};
    }
    case tshSelectAlgorithm: return {title, Tr("Select key length.")};
    // CaptionOf passes four pages on, so this branch is the one for tshGenerateCert.
    default: return {title, request ? Tr("Generating key.") : Tr("Generating certificate.")};
    }
}

} // namespace

PageCaption CaptionOf(WizardPage page, const CertWizardValues& values, bool chainShown) {
    const bool request = values.ForRequest();
    switch (page) {
    case tshSelectMethod:
        // Title and description fall back to the defaults independently: a caller may set just one
        // of them.
        return {values.selMethTitle.empty() ? Tr("Import certificate") : values.selMethTitle,
                values.selMethDesc.empty() ? Tr("Select which way you want to import the certificate.")
                                           : values.selMethDesc};
    case tshSelectFromStore: return StoreCaption(values);
    case tshCommonNameIssuer:
        return {Tr("Enter certificate details"),
                Tr("Enter subject or common name and select the issuer of your partners certificate. Issuer "
                   "certificates must already be present in one of !QX5s certificate stores or TSLs.")};
    case tshGetDirect:
        return {Tr("Get certificate from host"),
                Tr("Trying to receive certificate by directly connecting to target host.")};
    case tshCreateFromText: return {Tr("Import certificate"), Tr("Enter a certificate text or paste from clipboard.")};
    case tshCertPreview:
        return {Tr("Certificate preview"),
                chainShown ? Tr("Preview of the selected certificate and its associated certificate chain.")
                           : Tr("Preview of the selected certificate.")};
    case tshUsages:
        return {request ? Tr("Create certificate signing request") : Tr("Select usages"),
                request ? Tr("Select for which purposes this certificate can be used.")
                        : Tr("Select for which purposes and from when on this certificate can be used.")};
    case tshNewDataOrFromExistingCert:
        return {request ? Tr("Create a new certificate request") : Tr("Create self signed certificate"),
                Tr("Either use data from an existing certificate or enter new data. All data can be modified "
                   "later.")};
    case tshSelectFields:
    case tshAlternativeSubject:
    case tshSelectAlgorithm:
    case tshGenerateCert: return CreationCaption(page, request);
    case tshCertReqSummary: return {Tr("Summary of certificate request"), Tr("Summary of certificate signing request")};
    }
    return {};
}

WizardPage FirstPage(TSelectCertMode mode) {
    return mode == TSelectCertMode::smoEditDefault ? tshCommonNameIssuer : tshSelectMethod;
}

// Several methods meet on the same page, so the way back depends on values.selectedMethod as well
// as on the page. Steps that merely run are passed over: a created certificate goes back to
// tshSelectAlgorithm, not to tshGenerateCert, and a fetched one to tshSelectMethod, not to
// tshGetDirect.
BackStep StepBack(WizardPage page, CertWizardValues& values) {
    switch (page) {
    case tshCertPreview:
        switch (values.selectedMethod) {
        case scmFile:
        case scmDirectConnection: return {tshSelectMethod};
        case scmWinStore:
        case scmOwnStore: return {tshSelectFromStore};
        case scmCreateSelfSigned:
        case scmCertificateReq: return {tshSelectAlgorithm};
        case scmText: return {tshCreateFromText};
        default: return {};
        }
    case tshSelectFromStore:
    case tshGetDirect:
    case tshCommonNameIssuer:
    case tshCreateFromText: return {tshSelectMethod};
    case tshUsages:
        // The identification page leads to the usages without a preview, so Back must skip the
        // preview as well. It is the only step that asks for the usages to be filled afresh; after
        // the other methods usagesAfresh stays false.
        if (values.selectedMethod == scmCommonNameIssuer)
            return {tshCommonNameIssuer, true};
        return {values.RequestMethod() ? tshCertReqSummary : tshCertPreview};
    case tshNewDataOrFromExistingCert:
    case tshSelectFields:
        // Both results go, whichever kind was being made, so that no earlier certificate or
        // request is left in the values when the operator then takes another way.
        values.cert.reset();
        values.certReq.reset();
        return {page == tshSelectFields ? tshNewDataOrFromExistingCert : tshSelectMethod};
    case tshAlternativeSubject: return {tshSelectFields};
    case tshSelectAlgorithm: return {tshAlternativeSubject};
    case tshCertReqSummary:
        values.certReq.reset();
        // This test must come before selectedMethod is overwritten below. A generated request
        // returns to the key length; one picked from the own store also loses pickedRequest and
        // turns the method back into scmOwnStore, since scmOwnStoreCertReq is not a method the
        // first page offers.
        if (values.selectedMethod != scmOwnStoreCertReq)
            return {tshSelectAlgorithm};
        values.pickedRequest.reset();
        values.selectedMethod = scmOwnStore;
        return {tshSelectFromStore};
    case tshSelectMethod:
    case tshGenerateCert: break;
    }
    return {};
}

std::optional<WizardPage> AfterPage(WizardPage page, const CertWizardValues& values) {
    // With no usages to choose from, the usage page is skipped and the page before it becomes the
    // last: an empty set makes tshCertPreview finish the wizard, a filled one leads from there to
    // tshUsages.
    const std::optional<WizardPage> usagesOrFinish =
        values.usages.Empty() ? std::nullopt : std::optional<WizardPage>(tshUsages);
    switch (page) {
    case tshCommonNameIssuer:
    case tshCertPreview:
    case tshCertReqSummary: return usagesOrFinish;
    case tshUsages: return std::nullopt;
    case tshCreateFromText:
    case tshGetDirect: return tshCertPreview;
    case tshNewDataOrFromExistingCert: return tshSelectFields;
    case tshSelectFields: return tshAlternativeSubject;
    case tshAlternativeSubject: return tshSelectAlgorithm;
    case tshSelectAlgorithm: return tshGenerateCert;
    case tshGenerateCert: return values.ForRequest() ? tshCertReqSummary : tshCertPreview;
    case tshSelectMethod:
    case tshSelectFromStore: break;
    }
    // The method and store pages answer with themselves rather than with an empty result, which
    // would mean "finish" and make FinishesOn true for them.
    return page;
}

bool FinishesOn(WizardPage page, const CertWizardValues& values) {
    return !AfterPage(page, values).has_value();
}

MethodOffer OfferedMethods(const CertWizardValues& values) {
    const TSelectCertMode mode = values.mode;
    const auto wanted = [&](TSelectCertMethod method) { return values.selectMethods.Contains(method); };
    MethodOffer offer;
    // The own store is always there to pick from.
    offer.shown.Insert(scmOwnStore);
    // Not each row follows selectMethods. One wish, scmCreateSelfSigned, brings both the
    // self-signed certificate and the request, while direct connection and text depend on the mode
    // alone.
    const std::pair<TSelectCertMethod, bool> shown[] = {
        {scmCommonNameIssuer, wanted(scmCommonNameIssuer)},
        {scmFile, wanted(scmFile)},
        // The system keeps issuers only, in its CA folder; it has no store of own or partner certificates.
        {scmWinStore, wanted(scmWinStore) && mode == TSelectCertMode::smoCAOnly},
        {scmCreateSelfSigned, wanted(scmCreateSelfSigned)},
        {scmCertificateReq, wanted(scmCreateSelfSigned)},
        {scmDirectConnection, mode == TSelectCertMode::smoPublicCerts},
        {scmText, mode == TSelectCertMode::smoCAOnly || mode == TSelectCertMode::smoPublicCerts},
    };
    for (const auto& [method, on] : shown)
        if (on)
            offer.shown.Insert(method);
    // Without a host the direct connection can still be shown; it is just not enabled.
    offer.directEnabled = !values.gdHost.empty();
    offer.ownStoreWithRequests = wanted(scmOwnStore);
    // The first shown method in button order wins. As scmOwnStore is always shown and stands
    // second, the result is scmCommonNameIssuer where that is wanted and scmOwnStore otherwise, so
    // preferred is never empty. The three exclusions would matter only if kMethodOrder were
    // rearranged.
    for (const TSelectCertMethod method : kMethodOrder)
        if (method != scmCertificateReq && method != scmDirectConnection && method != scmText &&
            offer.shown.Contains(method)) {
            offer.preferred = method;
            break;
        }
    return offer;
}

TCertDBStore StoreOf(TSelectCertMode mode) {
    switch (mode) {
    case TSelectCertMode::smoCAOnly: return TCertDBStore::csUserCA;
    case TSelectCertMode::smoRequirePrivateKey: return TCertDBStore::csOwn;
    case TSelectCertMode::smoPublicCerts:
    case TSelectCertMode::smoEditDefault: break;
    }
    // Both smoPublicCerts and smoEditDefault end here, with the partner store.
    return TCertDBStore::csPartner;
}

FetchTarget FetchTargetOf(const CertWizardValues& values) {
    FetchTarget target;
    // Both conditions are needed; isFTP with another value in gdFlags is handled as a plain TLS
    // target.
    target.ftp = values.isFTP && values.gdFlags == 1;
    target.host = values.gdHost;
    target.port = static_cast<int>(values.gdPort);
    if (target.ftp && target.port == 0)
        target.port = 21;
    // Built from gdPort, not from target.port, so the FTP default of 21 does not show up in the
    // address. Host "h" with gdPort 0 gives "h", with gdPort 8443 "h:8443".
    target.address = values.gdPort == 0 ? values.gdHost : values.gdHost + ":" + std::to_string(values.gdPort);
    return target;
}

IssuerChoice IssuerChoices(const std::vector<std::string>& issuerSubjects, const std::string& current) {
    std::vector<std::string> names;
    for (const std::string& subject : issuerSubjects)
        names.push_back(CommonNameFromRDNString(subject));
    // Positions are sorted instead of the names, so that names and subjects can be filled in the
    // same order and stay parallel. Common names "beta" and "Alpha" give the order 1, 0. The sort
    // is stable, so issuers with equal names keep the order in which they came in.
    std::vector<std::size_t> order(issuerSubjects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return CompareText(names[a], names[b]) < 0; });
    IssuerChoice choice;
    for (const std::size_t index : order) {
        choice.names.push_back(names[index]);
        choice.subjects.push_back(issuerSubjects[index]);
    }
    const auto find = [&](const auto& matches) {
        for (std::size_t i = 0; i < choice.subjects.size(); ++i)
            if (matches(i))
                return static_cast<int>(i);
        return -1;
    };
    // The search runs over the sorted lists, so selected is an index into those and not into
    // issuerSubjects. The full subject is tried first because several issuers may share a common
    // name.
    choice.selected = find([&](std::size_t i) { return choice.subjects[i] == current; });
    // An empty current means that nothing was chosen before; without this check it could match an
    // issuer that has no common name.
    if (choice.selected < 0 && !current.empty())
        choice.selected = find([&](std::size_t i) { return choice.names[i] == CommonNameFromRDNString(current); });
    return choice;
}

std::string ShownSubject(const std::string& subject) {
    return RDNStringContainsCNOnly(subject) ? CommonNameFromRDNString(subject) : subject;
}

} // namespace qx5
