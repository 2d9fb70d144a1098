/*
 * Moves the certificates of a former database table and of former settings into the certificate
 * database, once. The presence of the table is the sign that this is still to be done, and
 * renaming it afterwards ends it. Partners' certificates are named by SHA-1 in the table, own ones
 * by MD5 in the settings. Certificates are sought in the database first; the system's stores can
 * supply a partner's certificate, but for an own one they merely decide which error is logged.
 */
#include "security/certdb/security_db_import.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/db/data_base.h"
#include "foundation/db/db_manager.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

constexpr Setting<std::string> kFormerTlsCertificates{"Odette|TLS|Certificates"};
constexpr Setting<std::string> kFormerOftp2Certificate{"Odette|General|Certificate"};
constexpr TCertUsageSet kTlsUsage{TCertUsage::cuOFTP2_TLS};

// The purposes to assign and the messages to log for one kind of partner entry. The texts are
// translated where they are used. All take the partner's name, and notFound takes the SHA-1 text
// after it.
struct PartnerKind {
    TCertUsageSet usages;
    const char* imported;
    const char* notFound;
    const char* noFingerprint;
};

constexpr PartnerKind kPartnerTls{
    kTlsUsage, TrNoop("TLS certificate for partner \"%s\" imported from WinStore."),
    TrNoop("TLS certificate for partner \"%s\" neither found in local storage nor in WinStore (SHA1: %s)."),
    TrNoop("Unable to import TLS certificate for partner \"%s\": SHA1 string conversion error.")};
constexpr PartnerKind kPartnerOftp2{
    kOftp2Usages, TrNoop("OFTP2 certificate for partner \"%s\" imported from WinStore."),
    TrNoop("OFTP2 certificate for partner \"%s\" neither found in local storage nor in WinStore (SHA1: %s)."),
    TrNoop("Unable to import OFTP2 certificate for partner \"%s\": SHA1 string conversion error.")};
constexpr PartnerKind kPartnerBoth{
    kTlsUsage | kOftp2Usages, TrNoop("Certificate for partner \"%s\" imported from WinStore."),
    TrNoop("Certificate for partner \"%s\" neither found in local storage nor in WinStore (SHA1: %s)."),
    TrNoop("Unable to import certificate for partner \"%s\": SHA1 string conversion error.")};

struct OwnKind {
    TCertUsageSet usages;
    const char* updated;
    const char* noKey;
    const char* notFound;
};

constexpr OwnKind kOwnTls{
    kTlsUsage, TrNoop("Own TLS certificate info updated."),
    TrNoop("Error importing own TLS certificate from WinStore: Private key doesn't exists or is not extractable."),
    TrNoop("Own TLS certificate not found in local storage or WinStore.")};
constexpr OwnKind kOwnOftp2{
    kOftp2Usages, TrNoop("Own OFTP2 certificate info updated."),
    TrNoop("Error importing own OFTP2 certificate: Private key doesn't exists or is not extractable."),
    TrNoop("Own OFTP2 certificate not found in local database or WinStore.")};

class Importer {
public:
    explicit Importer(TCertDB& database) : database_(database) {}

    void ImportPartners(const Path& file) {
        TDataBase table(file, DBMode::Read);
        const auto field = [&](std::string_view name) { return Trim(ToUtf8(table.Field(name).GetAsString())); };
        // An empty table ends the loop before the first record. Fingerprints are put in lower case
        // so that ImportRecord can compare them as text.
        for (bool more = table.GetFirstSet(); more; more = table.GetNextSet())
            ImportRecord(field("KEYCODE"), LowerCase(field("L1R_SHA1")), LowerCase(field("L2_SHA1")));
    }

    /// The system's CA folder holds no private keys, so an own certificate never comes from there.
    void ImportOwn(std::string_view md5Text, const OwnKind& kind) {
        // An MD5 digest has 16 bytes, hence 32 hexadecimal digits. Any other text, such as that of
        // a setting never made, is passed over without a message.
        const std::optional<Bytes> md5 = md5Text.size() == 32 ? FromHex(md5Text) : std::nullopt;
        if (!md5)
            return;
        if (const auto certificate = database_.FindCertificateByHash(*md5, TCertDBStore::csOwn, true)) {
            database_.SetOwnCert(*certificate, 0, kind.usages);
            SysWatch().Status(Tr(kind.updated));
        } else {
            // A certificate that the system has but the own store lacks is reported as having no
            // usable key, any other as not found.
            SysWatch().Error(Tr(FindByFingerprint(system_, *md5) ? kind.noKey : kind.notFound));
        }
    }

private:
    void ImportRecord(const std::string& keyCode, const std::string& tls, const std::string& oftp2) {
        const std::optional<TPartnerInfo> partner = Partners().FindPartner(keyCode);
        // Skips this record alone; the import goes on with the next.
        if (!partner)
            return SysWatch().Warning(Format(Tr("Unknown partner keycode (%s). Entry skipped."), keyCode));
        // One certificate for both purposes is assigned in one step with one message. Two empty
        // fingerprints are equal too and end in ImportFingerprint, which ignores empty text.
        if (tls == oftp2)
            return ImportFingerprint(*partner, tls, kPartnerBoth);
        ImportFingerprint(*partner, tls, kPartnerTls);
        ImportFingerprint(*partner, oftp2, kPartnerOftp2);
    }

    void ImportFingerprint(const TPartnerInfo& partner, const std::string& text, const PartnerKind& kind) {
        if (text.empty())
            return;
        const std::string name = Trim(partner.name);
        const std::optional<Bytes> sha1 = ParseSha1(text);
        if (!sha1)
            return SysWatch().ErrorFmt(Tr(kind.noFingerprint), name);
        const auto stored = database_.FindCertificateByHash(*sha1, TCertDBStore::csPartner, false);
        // The system's certificates are searched only when the partners' store has no match.
        const auto certificate = stored ? stored : FindByFingerprint(system_, *sha1);
        if (!certificate)
            return SysWatch().ErrorFmt(Tr(kind.notFound), name, text);
        // Done for a certificate already stored as well, since the partner still needs it assigned
        // for these purposes. The message about an import is kept for those that came from the
        // system.
        database_.AddPartnerCert(partner.keyCode, kind.usages, {}, std::nullopt, *certificate);
        if (!stored)
            SysWatch().Status(Format(Tr(kind.imported), name));
    }

    TCertDB& database_;
    // Read once for the whole import, so every record is looked up in the same list.
    const CertificateList system_ = SystemCertificates();
};

void Retire(const Path& table) try {
    const std::string name = table.parent_path() / "SecurityDB.old";
    // Tries SecurityDB.old, then SecurityDB.old1, SecurityDB.old2 and so on until a name is free,
    // so that earlier tables are kept.
    for (int number = 0; !MoveFileNoReplace(table, number == 0 ? name : name + std::to_string(number));)
        ++number;
} catch (const Exception&) {
    SysWatch().ErrorFmt(
        Tr("Error renaming old certificate storage (%s). Please rename this file manually to \"SecurityDB.old\" to prevent repeated imports on program startups."),
        table);
}

} // namespace

void UpdateFromSecurityDB(TCertDB& database) {
    const Path table = DirMan().Locate("$DBASE$\\SecurityDB.dbf");
    if (!FileExists(table))
        return;
    const OperationScope linked = SysWatch().LinkParallelOp(database.Operation());
    const OperationScope operation = SysWatch().BeginOperation("UPDATE");
    try {
        // Built inside the try block because reading the system's certificates may fail as well.
        Importer importer(database);
        SysWatch().Status(Tr("Updating certificate storage."));
        SysWatch().Status(Tr("Updating and importing partner certificates from SecurityDB."));
        importer.ImportPartners(table);

        SysWatch().Status(Tr("Updating and importing own certificates from WinStore."));
        const std::string tls = Settings().Get(kFormerTlsCertificates);
        // Takes the first entry of a comma-separated list: "A,B" gives "A". Without a comma, find
        // returns npos and the whole text is taken.
        importer.ImportOwn(Trim(tls.substr(0, tls.find(','))), kOwnTls);
        importer.ImportOwn(Trim(Settings().Get(kFormerOftp2Certificate)), kOwnOftp2);
    } catch (const Exception& error) {
        // The table stays for the next start, and the listeners, which wait for the database, still come up.
        return SysWatch().ErrorFmt(Tr("Error importing old certificate storage (%s): %s"), table, error.what());
    }
    DBMan().DoCleanup();
    // Reached when the import ran to its end, even if single entries were logged as errors; those
    // are not tried again at the next start.
    Retire(table);
    SysWatch().Status(Tr("Certificate storage update finished."));
}

} // namespace qx5
