#include "oftp/session/file_in_hand.h"

#include "foundation/text.h"
#include "partners/mandant_manager.h"
#include "platform/format.h"

namespace qx5 {

namespace {

/// Why the member of the partner's group must refuse a file offered with the services of `offer`, if it must.
std::optional<oftp::AnswerReason> ServiceRefusal(const oftp::FileOffer& offer, const TOFTPPartnerRead& member) {
    using enum oftp::AnswerReason;
    if (offer.compression == oftp::FileCompression::Compressed && !member.GetInGZip())
        return CompressionNotAllowed;
    const bool inCrypt = member.GetInCryptFiles(), inSign = member.GetInSignFiles();
    // A level without a name is judged by its bits, the services that the file is booked with and that its
    // post-processing then undoes: judged as anything more, it would pass a demand for signed or encrypted files
    // and be stored as it came.
    const bool encrypted = oftp::IsEncrypted(offer.secLevel), isSigned = oftp::IsSigned(offer.secLevel);
    if (!encrypted && !isSigned) {
        if (inCrypt)
            return UnencryptedFileNotAllowed;
        if (inSign)
            return UnsignedFileNotAllowed;
        return std::nullopt;
    }
    const bool unknownSuite = !IsOFTP2CipherSuite(offer.cipherSuite);
    std::optional<oftp::AnswerReason> refusal;
    if (encrypted && !inCrypt)
        refusal = EncryptedFileNotAllowed;
    else if (isSigned && !inSign)
        refusal = SignedFileNotAllowed;
    else if (!encrypted && inCrypt)
        refusal = UnencryptedFileNotAllowed;
    else if (!isSigned && inSign)
        refusal = UnsignedFileNotAllowed;
    if (!refusal && unknownSuite)
        refusal = CipherSuiteNotSupported;
    return refusal;
}

} // namespace

RestartIdentity FileInHand::Identity(char level) const {
    AnsiString time = offer_.time;
    if (level >= oftp::kLevel14)
        time += Format("%04d", offer_.timeCount).c_str();
    return {offer_.fileName, offer_.date, time};
}

VirtualFileId FileInHand::Id() const {
    return {ToUtf8(offer_.fileName), ToUtf8(offer_.date), ToUtf8(offer_.time), offer_.timeCount};
}

std::int64_t FileInHand::RestartPosition(char format, std::int64_t size) const {
    if (format == 'V')
        return 0;
    if (RestartInRecords() && offer_.maxRecSize > 0) {
        const std::int64_t records = size / offer_.maxRecSize;
        return records > 0 ? records - 1 : 0;
    }
    return size / 1024 - (size % 1024 == 0 && size > 0 ? 1 : 0);
}

std::optional<oftp::FileRefusal> FileInHand::CheckOffer(const TOFTPPartnerRead& member) const {
    if (!MandantManager().FindID(offer_.dest))
        return oftp::FileRefusal{.reasonCode = oftp::AnswerReason::InvalidDestination,
                                 .description = "Unknown destination ID."};
    if (const auto reason = ServiceRefusal(offer_, member))
        return oftp::FileRefusal{.reasonCode = *reason};
    return std::nullopt;
}

} // namespace qx5
