#include "oftp/session/file_in_hand.h"

#include "foundation/text.h"
#include "partners/mandant_manager.h"
#include "platform/format.h"

namespace qx5 {

RestartIdentity FileInHand::Identity(char level) const {
    AnsiString time = offer.time;
    if (level >= oftp::kLevel14)
        time += Format("%04d", offer.timeCount).c_str();
    return {offer.fileName, offer.date, time};
}

VirtualFileId FileInHand::Id() const {
    return {ToUtf8(offer.fileName), ToUtf8(offer.date), ToUtf8(offer.time), offer.timeCount};
}

std::int64_t FileInHand::RestartPosition(char format, std::int64_t size) const {
    if (format == 'V')
        return 0;
    if (RestartInRecords() && offer.maxRecSize > 0) {
        const std::int64_t records = size / offer.maxRecSize;
        return records > 0 ? records - 1 : 0;
    }
    return size / 1024 - (size % 1024 == 0 && size > 0 ? 1 : 0);
}

std::optional<oftp::AnswerReason> FileInHand::CheckOffer(const TOFTPPartnerRead& member) {
    using enum oftp::AnswerReason;
    if (!MandantManager().FindID(offer.dest)) {
        answer.refusal.description = "Unknown destination ID.";
        return InvalidDestination;
    }
    if (offer.compression == oftp::FileCompression::Compressed && !member.GetInGZip())
        return CompressionNotAllowed;
    const bool inCrypt = member.GetInCryptFiles(), inSign = member.GetInSignFiles();
    if (offer.secLevel == oftp::SecurityLevel::None) {
        if (inCrypt)
            return UnencryptedFileNotAllowed;
        if (inSign)
            return UnsignedFileNotAllowed;
        return std::nullopt;
    }
    const bool unknownSuite = !IsOFTP2CipherSuite(offer.cipherSuite);
    std::optional<oftp::AnswerReason> refusal;
    // A level without a name asks for both services.
    switch (offer.secLevel) {
    case oftp::SecurityLevel::Encrypted:
        if (!inCrypt)
            refusal = EncryptedFileNotAllowed;
        else if (inSign)
            refusal = UnsignedFileNotAllowed;
        break;
    case oftp::SecurityLevel::Signed:
        if (!inSign)
            refusal = SignedFileNotAllowed;
        else if (inCrypt)
            refusal = UnencryptedFileNotAllowed;
        break;
    default:
        if (!inCrypt)
            refusal = EncryptedFileNotAllowed;
        else if (!inSign)
            refusal = SignedFileNotAllowed;
        break;
    }
    if (!refusal && unknownSuite)
        refusal = CipherSuiteNotSupported;
    return refusal;
}

} // namespace qx5
