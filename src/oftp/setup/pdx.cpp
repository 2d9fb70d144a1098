/*
 * Turns a partner's communication setup from an XML file into changed partner records, and brings
 * records in line with our own preferences after our setup was acknowledged. ImportSetup loads the
 * file, lets ValidateSetup judge it and calls Apply when that succeeded. The checks report through
 * DoError, which feeds the texts, the flags and the count on which the verdict rests, and they
 * collect in accepted_ the certificates that Apply may store. The order is therefore binding:
 * Apply needs accepted_ from the validation just before it, and ClearErrors empties it.
 * ProcessEERP and SignPDX stay outside this path and use none of that state.
 */
#include "oftp/setup/pdx.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/cms/message_signer.h"
#include "security/validation/trusted_cert_store.h"
#include "security/validation/validator.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TValidationFlags;
using enum TOFTPUsageCode;
using enum TCertUsage;

// DoError passes this number on to the error callback; the checks here tell their kinds of failure
// apart by the flag, not by the number.
constexpr int kCheckError = -1;

/// A record found by its pair of Odette IDs.
struct Record {
    std::string keyCode;
    std::string group;
};

// Copies the hits out before returning, so the reader is finished by the time a caller starts to
// edit and save the same records. No hit gives an empty list.
std::vector<Record> FindRecords(AnsiView ssid, AnsiView sfid) {
    std::vector<Record> records;
    TOFTPPartnerRead reader;
    for (bool found = reader.FindFirst_SxID(ssid, sfid); found; found = reader.FindNext_SxID())
        records.push_back({reader.GetKeyCode(), reader.GetGroup()});
    return records;
}

bool BelongsTo(const Record& record, const TPDXCaller& caller) {
    // A caller in a group speaks for the whole group, so its key code is not compared then.
    // Without a group just the record of the session itself matches.
    return caller.group.empty() ? record.keyCode == caller.keyCode : record.group == caller.group;
}

std::optional<Record> FirstOfCaller(const std::vector<Record>& records, const TPDXCaller& caller) {
    const auto found = std::ranges::find_if(records, [&](const Record& r) { return BelongsTo(r, caller); });
    return found == records.end() ? std::nullopt : std::optional(*found);
}

/// Whether the main station says anything about the caller's connection, session or files.
bool CarriesDataFor(const TOFTPCommSetup& setup, TL3Type transport) {
    // Connections count for the caller's own transport alone: a setup that describes nothing but a
    // TLS connection carries no data for a TCP/IP caller. Session and file settings count whatever
    // the transport.
    return setup.inboundConnections.contains(transport) || setup.outboundConnections.contains(transport) ||
           setup.session || setup.inboundFiles || setup.outboundFiles;
}

// The setting holds the usage as text in the notation of the XML file, so it is trimmed and parsed
// the same way before it can be compared with the partner's.
TOFTPUsageCode UsageSetting(const Setting<std::string>& setting) {
    return XMLStrToOFTP2Usage(Trim(Settings().Get(setting)));
}

TTLSVersions OwnInboundTLSVersions() {
    // Stays empty when none of the four settings is on; a partner that lists its versions then has
    // none in common with us.
    TTLSVersions versions;
    const std::pair<const Setting<bool>*, TTLSVersion> table[] = {{&kTLS10, TTLSVersion::tvTLS10},
                                                                  {&kTLS11, TTLSVersion::tvTLS11},
                                                                  {&kTLS12, TTLSVersion::tvTLS12},
                                                                  {&kTLS13, TTLSVersion::tvTLS13}};
    for (const auto& [setting, version] : table)
        if (Settings().Get(*setting))
            versions.insert(version);
    return versions;
}

/// The issuers that a setup sends along, as the only trusted ones.
class ReceivedChain final : public TTrustedCertStore {
public:
    explicit ReceivedChain(CertificateList certificates) : certificates_(std::move(certificates)) {}
    std::string GetName() const override { return "PDX"; }
    CertificateList Certificates() const override { return certificates_; }

private:
    // Held by value, so the store does not depend on the setup's item. The validator, however, is
    // handed a pointer to the store, which must outlive it.
    CertificateList certificates_;
};

/// From the certificate's issuer upwards, as far as the received issuers reach.
CertificateList PathWithin(const Certificate& certificate, const CertificateList& issuers) {
    CertificateList path;
    const Certificate* current = &certificate;
    // The size limit ends the walk even when issuers have signed each other in a circle: with
    // three received issuers the path has at most three entries. A self-signed certificate needs
    // no issuer, so it ends the path, or leaves it empty if it is the starting point.
    while (!current->IsSelfSigned() && path.size() < issuers.size()) {
        const auto next = std::ranges::find_if(issuers, [&](const Certificate& c) { return current->IsIssuedBy(c); });
        if (next == issuers.end())
            break;
        path.push_back(*next);
        // Must be set again after each push_back, because growing the vector may move its elements
        // and leave the old pointer dangling.
        current = &path.back();
    }
    return path;
}

SystemTime SetupMoment(const TOFTPCommSetup& setup) {
    // A setup without a start date counts as valid from the present moment.
    return setup.validFrom.IsZero() ? SystemNow() : setup.validFrom.ToSystemUtc();
}

} // namespace

/// One station under check, as the texts name it.
struct TPDX::StationCheck {
    const TOFTPCommSetup& setup;
    // The same object as `setup` when the main station is under check, otherwise the substation.
    // Lookups try it first and fall back to `setup`.
    const TStation& station;
    std::string kind; ///< "station" or "substation"
    std::string name;
    // Names of the certificates already validated for this station. One certificate often serves
    // several purposes, and its failure should be reported once, not per purpose.
    std::set<std::string> tested;
};

void TPDX::ClearErrors() {
    validate_ = {};
    lastError_.clear();
    oftpError_.clear();
    errorCount_ = 0;
    // Part of the reset because accepted certificates belong to one setup; leftovers could match a
    // certificate name in the next one and be stored with it.
    accepted_.clear();
}

void TPDX::DoError(int number, const std::string& text, TValidationFlags flag) {
    // The count and the flags add up while the texts hold the latest error: after two failures the
    // count is 2 and both texts are those of the second. A caller that wants each text has to set
    // the callback.
    ++errorCount_;
    lastError_ = text;
    oftpError_ = text;
    validate_.Insert(flag);
    if (errorProc_)
        errorProc_(number, text);
}

void TPDX::CheckUsage(const StationCheck& check, const std::string& feature, TOFTPUsageCode own,
                      TOFTPUsageCode partner) {
    if (CombinationAllowed(own, partner))
        return;
    DoError(kCheckError,
            Format(Tr("Preference mismatch. %s is set to \"%s\", but %s \"%s\" requests it to be \"%s\""), feature,
                   OFTPUsageToString(own), check.kind, check.name, OFTPUsageToString(partner)),
            vfPreferenceMismatch);
}

void TPDX::CheckCertificate(StationCheck& check, TCertUsage usage, TOFTPUsageCode partnerUsage) {
    // Optional and preferred use need a certificate as much as required use does, since the
    // feature may then be used. For a forbidden feature a missing certificate is no error.
    if (partnerUsage != ouOptional && partnerUsage != ouPreferred && partnerUsage != ouRequired)
        return;
    const std::string description = CertUsageToDescription(usage);
    // The station's own reference takes precedence; a substation without one for this purpose
    // inherits that of the main station.
    std::optional<std::string> name = check.station.FindCertName(usage);
    if (!name)
        name = check.setup.FindCertName(usage);
    if (!name) {
        DoError(
            kCheckError,
            Format(Tr("Missing certificate reference for \"%s\" in %s \"%s\" "), description, check.kind, check.name),
            vfMissingCert);
        return;
    }
    // A reference is just a name. The certificate itself is looked up in the setup, and a name
    // that leads nowhere is reported separately from a missing reference.
    const TPDXCertificateItem* item = check.setup.GetCertificate(*name);
    if (!item) {
        DoError(kCheckError,
                Format(Tr("Missing certificate referenced by \"%s\" for \"%s\" in %s \"%s\" "), *name, description,
                       check.kind, check.name),
                vfMissingCert);
        return;
    }
    // insert() tells whether the name is new for this station, so a certificate referenced for
    // both TLS and file signing is validated at its first use only.
    if (check.tested.insert(*name).second)
        ValidateCertificate(check, *name, *item, usage);
}

void TPDX::ValidateCertificate(const StationCheck& check, const std::string& name, const TPDXCertificateItem& item,
                               TCertUsage usage) {
    // A certificate that is already in the partner store is accepted without building its chain
    // again. The empty issuer list entered here means that there are no issuers to add.
    if (CertDB().IsCertificatePresent(item.cert, TCertDBStore::csPartner)) {
        accepted_.try_emplace(name);
        return;
    }
    const std::string description = CertUsageToDescription(usage);
    const auto fail = [&](const char* pattern, const std::string& reason) {
        DoError(kCheckError, Format(Tr(pattern), name, description, check.kind, check.name, reason), TLSCertInvalid);
    };
    // The later of the two moments counts: a setup that starts next month has its certificates
    // tested for next month, one that started last month has them tested for today.
    const SystemTime moment = std::max(SetupMoment(check.setup), SystemNow());
    const TCertificateValidity validity = CertDB().Trust().Validate(item.cert, moment);
    switch (validity.detail) {
    case TValidityDetail::cvOk: accepted_.try_emplace(name); return;
    case TValidityDetail::cvSelfSigned:
        // Nobody else vouches for a self-signed certificate, so the way in which the setup arrived
        // has to: it passes when the setup came secured.
        if (secured_)
            accepted_.try_emplace(name);
        else
            fail("Validation of certificate \"%s\" for \"%s\" in %s \"%s\" failed: %s",
                 Tr("Self signed certificates not allowed when PDX is received unsigned."));
        return;
    default: break;
    }
    // A second attempt is made for one kind of failure, an issuer that we do not know, and just
    // for a secured setup. Other failures, such as those without the unknown-issuer reason, are
    // final here.
    if (!(validity.detail == TValidityDetail::cvInvalid && validity.reasons.Contains(TValidityReason::vrUnknownCA) &&
          secured_)) {
        fail("Validation of certificate \"%s\" for \"%s\" in %s \"%s\" failed: %s", ValidityToString(validity));
        return;
    }
    // Only a setup that the partner vouched for may bring the issuers that vouch for its certificates.
    const ReceivedChain chain(item.caCerts);
    TQX5_Validator validator;
    // With the system stores left out, the received issuers are the sole trust anchors given to
    // this validator. The chain is declared before the validator and so is destroyed after it,
    // which keeps the pointer valid.
    validator.Rebuild({.stores = {&chain}, .useSysStores = false, .mandatoryCheck = false});
    validator.StopFetching();
    const TCertificateValidity received = validator.Validate(item.cert, {.moment = SetupMoment(check.setup)});
    if (received.detail != TValidityDetail::cvOk) {
        fail("Validation (using received chain) of certificate \"%s\" for \"%s\" in %s \"%s\" failed: %s",
             ValidityToString(received));
        return;
    }
    // Just the issuers on this certificate's path are kept, not everything that the item brought,
    // because StoreCertificates later adds them to the user CA store.
    accepted_[name] = PathWithin(item.cert, item.caCerts);
}

bool TPDX::ValidateGlobalPreferences(const TOFTPCommSetup& setup, const TStation* subStation, bool secured,
                                     TL3Type transport) {
    // Errors of stations checked earlier remain counted, so the result at the end compares with
    // this value instead of with zero.
    const int errorsBefore = errorCount_;
    secured_ = secured;
    const TStation& station = subStation ? *subStation : setup;
    StationCheck check{
        setup, station, subStation ? "substation" : "station", station.stationInformation.stationName, {}};

    if (transport == TL3Type::l3tTLS) {
        // When the partner accepts TLS connections we call it as a client, and it has to show a
        // server certificate; hence the usage is fixed as required rather than read from the
        // setup.
        if (setup.inboundConnections.contains(TL3Type::l3tTLS))
            CheckCertificate(check, cuOFTP2_TLS, ouRequired);
        if (const auto out = setup.outboundConnections.find(TL3Type::l3tTLS); out != setup.outboundConnections.end()) {
            const TTLSVersions& offered = out->second.tlsVersions;
            const TTLSVersions own = OwnInboundTLSVersions();
            // A partner that lists no versions makes no statement and passes. If it lists 1.3
            // alone and we have just 1.2 switched on, there is a mismatch; with 1.2 and 1.3 on our
            // side it passes.
            if (!offered.empty() && std::ranges::none_of(offered, [&](TTLSVersion v) { return own.contains(v); }))
                DoError(kCheckError,
                        Format(Tr("Preference mismatch. No common TLS version between own inbound settings and "
                                  "outbound settings of station \"%s\"."),
                               setup.stationInformation.stationName),
                        vfPreferenceMismatch);
            CheckCertificate(check, cuOFTP2_TLS, out->second.tlsClientAuth);
        }
    }

    if (const auto& ciphers = station.GetCipherSettings()) {
        // An empty list of own suites stands for all of them, as in the setup that we send.
        const OwnCipherPreferences preferences = OwnCipherPreferences::FromSettings();
        TOFTP2CipherSuites own = preferences.accepted;
        if (preferences.primary != TOFTP2CipherSuite::ocsUnknown)
            own.Insert(preferences.primary);
        // One common suite is enough, be it the partner's primary or an alternate. If we accept
        // suites 1 and 2, a partner with primary 3 and alternate 2 passes, while one with primary
        // 3 and alternate 4 does not.
        if (!own.Contains(ciphers->primaryCipher) && (own & ciphers->alternateCiphers).Empty())
            DoError(kCheckError,
                    Format(Tr("Preference mismatch. No common cipher suites with %s \"%s\"."), check.kind, check.name),
                    vfPreferenceMismatch);
    }

    if (setup.session) {
        CheckUsage(check, Tr("Secure authentication"), UsageSetting(kPDXSecureAuthentication),
                   setup.session->secureAuthentication);
        CheckCertificate(check, cuOFTP2_Authentication, setup.session->secureAuthentication);
    }

    // File settings are inherited as a block: a substation that states its own replaces those of
    // the main station entirely, not field by field.
    const auto& out = station.outboundFiles ? station.outboundFiles : setup.outboundFiles;
    if (out) {
        // The directions are mirrored: what the partner sends is what we receive, so its outbound
        // settings meet our inbound preferences, and its inbound settings below meet our outbound
        // ones.
        CheckUsage(check, Tr("Encryption of inbound files"), UsageSetting(kPDXEncryptedInbound), out->encrypt);
        CheckUsage(check, Tr("Compression of inbound files"), UsageSetting(kPDXCompressedInbound), out->compress);
        CheckUsage(check, Tr("Signing of sent EERPs"), UsageSetting(kPDXSignedEERPsInbound), out->signEERP);
        CheckUsage(check, Tr("Signature for inbound files"), UsageSetting(kPDXSignedInbound), out->sign);
        // We check the partner's file signatures with its certificate, so it must be in the setup.
        // For the EERPs that we sign ourselves nothing is asked of the partner.
        CheckCertificate(check, cuOFTP2_FileSigning, out->sign);
    }
    const auto& in = station.inboundFiles ? station.inboundFiles : setup.inboundFiles;
    if (in) {
        CheckUsage(check, Tr("Encryption of outbound files"), UsageSetting(kPDXEncryptedOutbound), in->encrypt);
        // Files to the partner are encrypted with its public key, so here the certificate is
        // needed for sending.
        CheckCertificate(check, cuOFTP2_FileEncrytion, in->encrypt);
        CheckUsage(check, Tr("Compression of outbound files"), UsageSetting(kPDXCompressedOutbound), in->compress);
        CheckUsage(check, Tr("Signature for received EERPs"), UsageSetting(kPDXSignedEERPsOutbound), in->signEERP);
        CheckCertificate(check, cuOFTP2_EERPSigning, in->signEERP);
        CheckUsage(check, Tr("Signing of sent files"), UsageSetting(kPDXSignedOutbound), in->sign);
    }
    return errorCount_ == errorsBefore;
}

bool TPDX::ValidateManualImport(const TOFTPCommSetup& setup, const TStation* /*subStation*/) {
    // An empty password is treated like an absent session. The result goes through DoError too, so
    // it raises the error count in addition to returning false.
    if (setup.session && !setup.session->password.empty())
        return true;
    DoError(kCheckError,
            Tr("Session password is empty. You will have to enter the partners password manually when importing "
               "this partner."),
            vfMissingData);
    return false;
}

bool TPDX::ValidateSetup(const TOFTPCommSetup& setup, const TPDXCaller& caller, bool secured) {
    // Without a key code there is no record to compare with. This exit comes before the reset and
    // leaves earlier errors and accepted certificates as they were.
    if (caller.keyCode.empty())
        return false;
    ClearErrors();
    // A partner speaks for its own Odette ID only: another's records and passwords are not its to change.
    if (TSxID(Trim(setup.odetteID)).Unpadded() != TSxID(Trim(caller.ssid)).Unpadded()) {
        DoError(kCheckError,
                Format(Tr("The communication setup is for the Odette ID \"%s\", but the partner called as \"%s\"."),
                       ToUtf8(Trim(setup.odetteID)), ToUtf8(Trim(caller.ssid))),
                OFTP2SecurityError);
        return false;
    }
    // Tells whether the setup concerns a station that we have or may create. If it stays false the
    // setup is turned down even though no check has failed.
    bool found = false;
    // The main station is the one whose SSID and SFID are the same, so its Odette ID is given for
    // both.
    if (CarriesDataFor(setup, caller.l3Type) && FirstOfCaller(FindRecords(setup.odetteID, setup.odetteID), caller)) {
        ValidateGlobalPreferences(setup, nullptr, secured, caller.l3Type);
        found = true;
    }
    // Once the main station has failed, the substations are not looked at, and the texts keep
    // naming the main station's problem.
    if (errorCount_ == 0) {
        const bool importAll = Settings().Get(kPDXImportAllSubstations);
        for (const TStation& sub : setup.subStations) {
            if (FirstOfCaller(FindRecords(setup.odetteID, sub.odetteID), caller)) {
                ValidateGlobalPreferences(setup, &sub, secured, caller.l3Type);
                found = true;
            } else if (importAll) {
                found = true;
                // Creating stations takes a secured setup. An unsecured one may still update
                // substations whose records belong to the caller, as the branch above shows, but
                // an unknown substation makes the whole setup fail.
                if (secured)
                    ValidateGlobalPreferences(setup, &sub, secured, caller.l3Type);
                else
                    DoError(kCheckError,
                            Tr("Isufficient security to automatically add substations. Secure authentication or "
                               "signed PDX required."),
                            OFTP2SecurityError);
            }
        }
    }
    return found && errorCount_ == 0;
}

// Writes what ValidateSetup has let through and returns whether a record was created. InitFromPDX
// may throw EPDXUpdateError, for instance for an address that does not fit; ImportSetup turns that
// into an error of the setup.
bool TPDX::Apply(const TOFTPCommSetup& setup, const TPDXCaller& caller, bool secured) {
    const bool importAll = Settings().Get(kPDXImportAllSubstations);
    std::optional<std::string> basePartner;
    TOFTPPartnerEdit editor;
    const auto update = [&](const std::string& keyCode, const auto& change) {
        // A record that cannot be opened is passed over, so that the change does not land in
        // whatever record the editor held before.
        if (!editor.SetPartner(keyCode))
            return;
        change();
        editor.SaveCurrentSet();
    };

    const std::vector<Record> mainRecords = FindRecords(setup.odetteID, setup.odetteID);
    // The base lends its passwords to new stations, so it must be the caller's own.
    if (const auto base = FirstOfCaller(mainRecords, caller))
        basePartner = base->keyCode;
    if (CarriesDataFor(setup, caller.l3Type) || setup.cipherSettings) {
        for (const Record& record : mainRecords)
            if (BelongsTo(record, caller))
                update(record.keyCode, [&] { UpdateFromPDX(editor, setup, nullptr, accepted_); });
        // The SFID is left open here to reach the other stations of the group. They get the
        // connection-wide part alone, namely authentication, TLS version and protocol level; their
        // file settings follow from their own substation entry, if there is one.
        if (!caller.group.empty())
            for (const Record& record : FindRecords(setup.odetteID, {}))
                if (record.group == caller.group)
                    update(record.keyCode, [&] { UpdateStationOnlyFromPDX(editor, setup, accepted_); });
    }

    bool created = false;
    for (const TStation& sub : setup.subStations) {
        const std::vector<Record> records = FindRecords(setup.odetteID, sub.odetteID);
        for (const Record& record : records)
            if (BelongsTo(record, caller))
                update(record.keyCode, [&] { UpdateFromPDX(editor, setup, &sub, accepted_); });
        // A station that has a record already gets no second one, not even outside the caller's group: a partner in
        // no group would else gain a record with every setup it sends.
        if (!records.empty() || !secured || !importAll)
            continue;
        editor.GetNewSet();
        // Transport and group must be set before InitFromPDX, which chooses the address, the
        // default port and the TLS version by the transport. That call also files certificates
        // under the new key code, before the record itself is saved.
        editor.SetL3Type(caller.l3Type);
        editor.SetGroup(caller.group);
        InitFromPDX(editor, setup, &sub, basePartner, accepted_);
        editor.SaveCurrentSet();
        created = true;
    }
    return created;
}

bool TPDX::ImportSetup(const TPDXCaller& caller, const Path& file, bool secured) {
    bool created = false;
    bool result = false;
    {
        // Lives until the end of the inner block, so the early returns and the handlers below also
        // run within the operation, and it is closed before the final result is returned.
        const auto operation = SysWatch().BeginOperation("PDXIMPORT", caller.keyCode);
        ClearErrors();
        try {
            TOFTPCommSetup setup;
            if (!setup.LoadFromXML(file)) {
                // A file that cannot be loaded sets the texts but neither flags nor count, so a
                // caller has to go by the return value.
                lastError_ = setup.ErrorText();
                oftpError_ = setup.ErrorText();
                return false;
            }
            if (!ValidateSetup(setup, caller, secured))
                return false;
            secured_ = secured;
            created = Apply(setup, caller, secured);
            // The remaining true result: it is reached only if loading, validation and Apply all
            // went through without an exception.
            result = errorCount_ == 0;
        } catch (const EPDXUpdateError& error) {
            DoError(kCheckError, error.what(), InvalidConnection);
            SysWatch().Error(error.what());
        } catch (const std::exception& error) {
            ReportFault(error, Tr("The communication setup is not taken in."));
            lastError_ = oftpError_ = error.what();
        }
        // Signalled for new records alone, once after the whole setup and not per station.
        if (created)
            SysWatch().SignalEvent("UpdatePartnerList");
    }
    return result;
}

// Finds out which of our stations the acknowledged setup was for by reading the sent file again,
// then gives the matching record the full update and the rest of its group the connection-wide
// one.
bool TPDX::ProcessEERP(std::string_view keyCode) {
    AnsiString ownSFID;
    try {
        const std::string key(keyCode);
        Path file = DirMan().Decode(Format("$CERT$\\own\\pdx_out_%s.unsigned.xml", key));
        // The unsigned copy is tried first because it is plain XML; the other name is the fallback
        // when no such copy exists.
        if (!FileExists(file))
            file = DirMan().Decode(Format("$CERT$\\own\\pdx_out_%s.xml", key));
        TOFTPCommSetup sent;
        // The first substation of our own setup names the Odette ID under which this partner knows
        // us. Without one the keyed record is updated.
        if (FileExists(file) && sent.LoadFromXML(file) && !sent.subStations.empty())
            ownSFID = Trim(sent.subStations.front().odetteID);
    } catch (const std::exception&) {
        ownSFID.clear(); // the plain update for the keyed record will do
    }

    TOFTPPartnerEdit editor;
    // The record may have been removed since the setup went out. There is nothing left to update
    // then, and the acknowledgement still counts as handled.
    if (!editor.SetPartner(keyCode))
        return true;
    const AnsiString ssid = editor.GetSSID();
    const std::string group = editor.GetGroup();
    // Starts as the keyed record and stays so if no group member uses the Odette ID that was sent.
    std::string updated(keyCode);
    if (!ownSFID.empty() && !group.empty()) {
        TOFTPPartnerRead reader;
        for (bool found = reader.FindFirst_SxID(ssid, {}); found; found = reader.FindNext_SxID())
            if (reader.GetGroup() == group && reader.GetSpecialFuncs().ownSFID == ownSFID) {
                updated = reader.GetKeyCode();
                break;
            }
        editor.SetPartner(updated);
    }
    UpdateFromGlobalPDXPreferences(editor);
    editor.SaveCurrentSet();

    if (!group.empty() && !ssid.empty())
        for (const Record& record : FindRecords(ssid, {}))
            if (record.group == group && record.keyCode != updated && editor.SetPartner(record.keyCode)) {
                UpdateStationOnlyFromGlobalPreferences(editor);
                editor.SaveCurrentSet();
            }
    return true;
}

bool TPDX::ProcessNERP(std::string_view /*keyCode*/) {
    return true;
}

bool TPDX::SignPDX(const Path& input, const Path& output, TOFTP2CipherSuite suite, int ownSFIDIdx) {
    const auto own = CertDB().GetOwnCert(ownSFIDIdx, cuOFTP2_FileSigning, cert_item::kOftp2, Now());
    if (!own)
        return false;
    // The partner knows our certificate already, so the message does not carry it.
    TMessageSigner signer(*own, {.digest = OFTP2CipherToSBHash(suite)});
    CmsResult result = CmsResult::Ok;
    try {
        // Both streams are local to the try block and therefore closed before DeleteFile runs, on
        // success and on an exception alike. Moved outside it, the output would still be open when
        // it is to be deleted.
        TFileStreamEx source(input);
        TFileStreamEx target(output, FileMode::Create);
        result = signer.Sign(source, target);
    } catch (const std::exception& error) {
        SysWatch().Error(error.what());
        // An exception is turned into a failed result so that it takes the same way out as a
        // failure reported by the signer, including the removal of a partly written output.
        result = CmsResult::InvalidFormat;
    }
    if (result == CmsResult::Ok)
        return true;
    if (!signer.ErrorInfo().empty())
        SysWatch().Error(signer.ErrorInfo());
    DeleteFile(output);
    return false;
}

} // namespace qx5
