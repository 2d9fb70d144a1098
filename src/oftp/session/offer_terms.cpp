#include "oftp/session/offer_terms.h"

#include "foundation/text.h"
#include "oftp/files/file_name_patterns.h"
#include "oftp/session/special_files.h"
#include "platform/ansi_string.h"

namespace qx5 {
namespace {

std::int64_t UnitsOf(std::int64_t bytes) {
    return (bytes + 1023) / 1024;
}

/// Signing, encryption, compression and envelope as the partner wants them; reserved files bring their own.
void SetProtection(oftp::FileOffer& offer, const TOFTPPartnerRead& partner, bool special, const std::string& name) {
    using oftp::FileCompression, oftp::FileEnvelope, oftp::SecurityLevel;
    offer.signedEERP = partner.GetOutSignEERP();
    const bool sign = partner.GetOutSignFiles(), crypt = partner.GetOutCryptFiles();
    offer.secLevel = sign && crypt ? SecurityLevel::EncryptedAndSigned
                     : sign        ? SecurityLevel::Signed
                     : crypt       ? SecurityLevel::Encrypted
                                   : SecurityLevel::None;
    if (partner.GetOutGZip()) {
        offer.compression = FileCompression::Compressed;
        offer.envelope = FileEnvelope::Cms;
    }
    offer.cipherSuite = partner.GetCipherSuite();
    if (offer.secLevel != SecurityLevel::None)
        offer.envelope = FileEnvelope::Cms;
    if (!special)
        return;
    // Reserved files carry their own protection, if any; the exchange sets what their offer says.
    offer.format = 'U';
    offer.secLevel = SecurityLevel::None;
    offer.compression = FileCompression::None;
    offer.envelope = FileEnvelope::None;
    offer.signedEERP = false;
    if (name == kCommunicationSetupFile && sign) {
        offer.secLevel = SecurityLevel::Signed;
        offer.envelope = FileEnvelope::Cms;
    }
}

} // namespace

std::string OfferedName(const TFileList& files, const std::string& partnerName, const std::string& virtualName) {
    if (!files.fixedFileNames || files.fixedFileNames->Lines().empty())
        return virtualName;
    try {
        return GetPartnerSendingFilename(partnerName, virtualName);
    } catch (const std::exception&) {
        return virtualName;
    }
}

oftp::FileOffer ComposeOffer(TFileLine& line, const OfferFacts& facts) {
    const TSpecialFuncs& funcs = facts.partner.GetSpecialFuncs();
    oftp::FileOffer offer;
    offer.fileName = ToAnsi(facts.name);
    offer.fileSize1K = UnitsOf(facts.size);
    offer.origSize = UnitsOf(line.GetInt(TExtFileVar::efv_UncompressedFileSize));
    offer.date = ToAnsi(line.GetEERPDate());
    offer.time = ToAnsi(line.GetEERPTime());
    if (line.GetInt(TExtFileVar::efv_dtExtension) == 0)
        line.SetInt(TExtFileVar::efv_dtExtension, 1);
    offer.timeCount = static_cast<int>(line.GetInt(TExtFileVar::efv_dtExtension));
    offer.dest = line.GetSFID().empty() ? AnsiString(facts.sfidDest) : ToAnsi(line.GetSFID());
    const std::string ownSFID(Trim(line.GetOwnSFID()));
    offer.orig = !ownSFID.empty()               ? ToAnsi(ownSFID)
                 : !Trim(funcs.ownSFID).empty() ? funcs.ownSFID
                                                : AnsiString(facts.ownSSID);
    offer.format = facts.format;
    offer.maxRecSize = funcs.maxRecSize;
    offer.description = line.GetStr(TExtFileVar::efv_Description);
    // The protection of a reserved file goes by the line's own virtual name, not the one offered.
    SetProtection(offer, facts.partner, facts.special, line.GetVirtualFileName());
    return offer;
}

} // namespace qx5
