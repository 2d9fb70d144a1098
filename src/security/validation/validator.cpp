/*
 * Decides whether a certificate is valid against the trusted certificates gathered from several
 * stores. `Rebuild` collects them into a new `State` and swaps it in; `Validate` takes the current
 * one, has the chain checked, adds revocation and role faults to its links and condenses them into
 * a verdict. A validation keeps its `State` through a shared pointer, so a rebuild meanwhile does
 * not disturb it.
 */
#include "security/validation/validator.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "platform/pki/certificate_files.h"
#include "security/validation/cert_texts.h"

#include <algorithm>

namespace qx5 {

using enum TValidityDetail;
using enum TValidityReason;

// Replaced as a whole, never altered, but for the checker's memory of answers. A rebuild thus also
// forgets the remembered revocation states.
struct TQX5_Validator::State {
    State(CertificateList trusted, bool mandatory, std::stop_token stop)
        : anchors(std::move(trusted)), mandatoryCheck(mandatory), revocation(std::move(stop)) {}

    const TrustAnchors anchors;
    const bool mandatoryCheck;
    RevocationChecker revocation;
};

namespace {

/// The steps of one validation, for an operator who asks why it failed.
class Protocol {
public:
    explicit Protocol(std::vector<std::string>* lines) : lines_(lines) {}

    void Note(const std::string& line) const {
        if (lines_)
            lines_->push_back(line);
    }
    void Note(const Certificate& certificate, const std::string& finding) const {
        // Tested here as well, to save building the text when nobody wants the steps.
        if (lines_)
            Note(CertToString(certificate, true) + ": " + finding);
    }

private:
    std::vector<std::string>* lines_;
};

// A store that throws is logged and skipped, so the other stores still count.
void Import(const TTrustedCertStore& store, CertificateList& trusted) try {
    std::ranges::copy(store.Certificates(), std::back_inserter(trusted));
} catch (const std::exception& error) {
    LogFault(error, Format(Tr("Error adding validation store \"%s\": [%s] %s"), store.GetName(), GradeTag(error),
                           error.what()));
}

// One matching host is enough, and an empty list of hosts asks for no match.
TValidityReasons RoleFaults(const Certificate& certificate, const ValidationOptions& options) {
    TValidityReasons faults;
    const auto matches = [&](const std::string& host) { return certificate.MatchesHost(host); };
    if (!options.hosts.empty() && std::ranges::none_of(options.hosts, matches))
        faults.Insert(vrIdentityMismatch);
    if (options.tlsServer && !certificate.Permits(KeyPurpose::ServerAuthentication))
        faults.Insert(vrNoKeyUsage);
    return faults;
}

// Never returns an empty set, so a mandatory check cannot pass unnoticed: a certificate with only
// OCSP addresses gets the OCSP fault, one with both kinds gets both, and one with neither gets the
// CRL fault.
TValidityReasons UnknownStateFaults(const Certificate& certificate) {
    TValidityReasons faults;
    if (!certificate.OcspAddresses().empty())
        faults.Insert(vrOCSPNotVerified);
    if (!certificate.CrlAddresses().empty() || faults.Empty())
        faults.Insert(vrCRLNotVerified);
    return faults;
}

/// Checks every link but the trusted last one. A certificate that is revoked now counts as revoked at any moment.
void CheckRevocation(CheckedChain& chain, RevocationChecker& checker, bool mandatory, const Protocol& protocol) {
    // Each link is checked against the next one as its issuer: of three links, the first two are
    // checked. Writing `i + 1 < size` also avoids the underflow that `size - 1` would have for an
    // empty chain.
    for (std::size_t i = 0; i + 1 < chain.links.size(); ++i) {
        auto& [certificate, faults] = chain.links[i];
        switch (checker.Check(certificate, chain.links[i + 1].certificate)) {
        case RevocationStatus::Good: protocol.Note(certificate, Tr("Not revoked.")); break;
        case RevocationStatus::Revoked: faults.Insert(vrRevoked); break;
        case RevocationStatus::Unknown:
            protocol.Note(certificate, Tr("The revocation state could not be established."));
            if (mandatory)
                faults |= UnknownStateFaults(certificate);
            break;
        }
    }
}

TCertificateValidity Verdict(const CheckedChain& chain) {
    const TValidityReasons faults = chain.Faults();
    if (faults.Empty())
        return {chain.links.front().certificate.IsSelfSigned() ? cvSelfSigned : cvOk};
    // A sound certificate under an expired issuer gives `cvChainUnvalidated`; if it has expired
    // itself, `cvInvalid`. A missing issuer always gives `cvInvalid`, even when the first link has
    // no fault.
    const bool onlyIssuersFail = chain.links.front().faults.Empty() && !faults.Contains(vrUnknownCA);
    return {onlyIssuersFail ? cvChainUnvalidated : cvInvalid, faults};
}

/// Of an issuer that has been renewed with the same key, the one that lasts longest.
const Certificate* FindIssuer(const Certificate& certificate, const CertificateList& candidates) {
    const Certificate* best = nullptr;
    for (const Certificate& candidate : candidates)
        if (certificate.IsIssuedBy(candidate) && (!best || candidate.NotAfter() > best->NotAfter()))
            best = &candidate;
    return best;
}

TQX5_Validator::IssuerChain IssuersAmong(const Certificate& certificate, const CertificateList& candidates) {
    TQX5_Validator::IssuerChain chain;
    const Certificate* last = &certificate;
    while (!last->IsSelfSigned()) {
        last = FindIssuer(*last, candidates);
        // Ends the walk when no issuer is found or one comes up twice. If A and B have signed each
        // other, starting at A gives B, A and then stops at B, with `complete` not set. `last`
        // points into `candidates`, not into the growing chain, so `push_back` cannot invalidate
        // it.
        if (!last || std::ranges::count(chain.issuers, *last) > 0)
            return chain;
        chain.issuers.push_back(*last);
    }
    chain.complete = true;
    return chain;
}

/// A chain ends at the first trusted certificate, mostly a subordinate authority, which a trusted issuer above it may
/// have revoked since. As it is trusted in its own right, only a definite answer counts against it.
bool IsRevokedFromAbove(const Certificate& anchor, const TrustAnchors& anchors, RevocationChecker& checker) {
    const Certificate* subject = &anchor;
    const CertificateList issuers = IssuersAmong(anchor, anchors.Certificates()).issuers;
    for (const Certificate& issuer : issuers)
        if (checker.Check(*std::exchange(subject, &issuer), issuer) == RevocationStatus::Revoked)
            return true;
    return false;
}

} // namespace

TQX5_Validator::TQX5_Validator() {
    // Gives `state_` a value from the start, as the other methods use it without a null test.
    Rebuild({});
}

void TQX5_Validator::Rebuild(const Sources& sources) {
    CertificateList trusted = sources.useSysStores ? SystemCertificates() : CertificateList();
    for (const TTrustedCertStore* store : sources.stores)
        Import(*store, trusted);
    // Built before locking, so readers wait only for the swap. The lock is declared after `state`
    // and so released first; the old state is destroyed, if this was its last owner, outside the
    // lock.
    auto state = std::make_shared<State>(std::move(trusted), sources.mandatoryCheck, stop_.get_token());
    const std::lock_guard lock(mutex_);
    state_.swap(state);
}

TCertificateValidity TQX5_Validator::Validate(const Certificate& certificate, const ValidationOptions& options,
                                              std::vector<std::string>* lines) const {
    const std::shared_ptr<State> state = Current();
    const SystemTime moment = options.moment.value_or(SystemNow());
    const Protocol protocol(lines);
    protocol.Note(certificate, Format(Tr("Validating at %s."), DateTimeToStr(DateTime::FromSystem(moment))));

    CheckedChain chain = state->anchors.Check(certificate, {moment, options.intermediates, options.noCAKeyUsage});
    // Only what a trusted issuer has signed may make us call the addresses in it.
    if ((chain.Faults() - TValidityReasons{vrExpired, vrNotYetValid}).Empty()) {
        // Date faults alone do not prevent this step, so an expired certificate can be reported as
        // revoked too.
        CheckRevocation(chain, state->revocation, state->mandatoryCheck, protocol);
        // The last link needs this separate step, as `CheckRevocation` stops before it.
        if (IsRevokedFromAbove(chain.links.back().certificate, state->anchors, state->revocation))
            chain.links.back().faults.Insert(vrRevoked);
    }
    // Added only after the revocation step, so that a wrong host name does not suppress the check
    // for revocation.
    chain.links.front().faults |= RoleFaults(certificate, options);

    for (const auto& [link, faults] : chain.links)
        protocol.Note(link, faults.Empty() ? Tr("No faults found.") : ValidityReasonToString(faults));
    const TCertificateValidity validity = Verdict(chain);
    protocol.Note(ValidityToString(validity));
    return validity;
}

// Tells only whether the certificate is among the trusted ones; dates and revocation are not
// looked at.
bool TQX5_Validator::IsTrusted(const Certificate& certificate) const {
    return Current()->anchors.Contains(certificate);
}

TQX5_Validator::IssuerChain TQX5_Validator::FindIssuers(const Certificate& certificate) const {
    return IssuersAmong(certificate, Current()->anchors.Certificates());
}

std::shared_ptr<TQX5_Validator::State> TQX5_Validator::Current() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

} // namespace qx5
