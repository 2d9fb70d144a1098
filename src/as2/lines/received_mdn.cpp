/*
 * Takes an MDN from parsing to bookkeeping in a fixed order: read it, judge its signature, move
 * the sent file, report the receipt, compare the MIC. The returns before the move leave the sent
 * file where it is. The entry that the move yields feeds both later steps, giving the receipt its
 * file name and id and the MIC comparison its stored hash.
 */
#include "as2/lines/received_mdn.h"

#include "as2/lines/as2_common.h"
#include "as2/message/as2_algorithms.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "jobs/files/sent_folder.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/services.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

namespace qx5 {

int BookReceivedMdn(const ReceivedMdnContext& context, const MimeHeader& header, const Bytes& body) {
    auto& events = OdetteInterface();
    const std::string& keyCode = context.keyCode;
    const ConnectionId connId = context.connId;
    MdnReadResult read;
    try {
        read =
            ReadMdn(header, body, CertDB().CopyAllPartnerCerts(keyCode, TCertUsage::cuAS2_MDNSigning, cert_item::kAs2));
    } catch (const std::exception& error) {
        events.InternalError(connId,
                             Format(Tr("Error parsing AS2 receipt: [%s] %s"), GradeText(GradeOf(error)), error.what()),
                             ErrorClass::Error);
        // 400 is given only for an MDN that cannot be read. Later problems are reported as events
        // and still answered with 200, so the status says nothing about whether the file was
        // found.
        return 400;
    }
    const As2Mdn& mdn = read.mdn;
    const MdnSignature signature = JudgeMdnSignature(read);
    if (signature.state == TSignState::stVerified)
        events.InternalError(connId, {}, ErrorClass::Hint, InternalErrors::xERPSigIsValid);
    // The dereference below needs JudgeMdnSignature to give stInvalid only when `read.signature`
    // holds a value.
    if (signature.state == TSignState::stInvalid)
        events.InternalError(connId, signature.certificates, ErrorClass::Warning, InternalErrors::xERPSigNotVerified,
                             static_cast<int>(*read.signature));
    const bool unsignedButAsked = signature.state == TSignState::stNone && context.partner.GetRequestSignedMDNs();
    if (unsignedButAsked)
        events.InternalError(connId, Tr("Signed MDN was requested but the received MDN was not singed."),
                             ErrorClass::Warning);
    // An MDN that does not prove its sender acknowledges nothing: the file stays outstanding.
    if (signature.state == TSignState::stInvalid || unsignedButAsked) {
        return 200;
    }

    // Stays empty when no sent file matches and also when the move throws. The receipt is reported
    // either way, then with the message id alone.
    std::optional<TSentFileFlags> entry;
    const TSentFileFlags wanted{.virtualName = mdn.originalMessageId};
    const Path& outDir = context.outDir;
    try {
        const auto folder = AllSentFolders().GetSentFolder(outDir);
        entry = mdn.IsNegative() ? folder->MoveFileToError(wanted) : folder->MoveFileToBackup(wanted);
    } catch (const std::exception& error) {
        events.InternalError(connId, error.what(), ErrorClass::Error, InternalErrors::FileAccessError);
    }
    ReceiptInfo receipt{.virtName = mdn.originalMessageId};
    if (entry) {
        receipt.fileName = entry->fileName;
        receipt.fileId = entry->fileID;
    }
    if (mdn.IsNegative()) {
        receipt.reason = mdn.errors.front().code;
        receipt.reasonText = BuildMDNErrorTxt(mdn);
        events.ReceivingNERP(connId, receipt, outDir);
    } else {
        events.ReceivingEERP(connId, receipt, outDir);
    }
    if (!entry)
        events.InternalError(connId, mdn.originalMessageId, ErrorClass::Hint, InternalErrors::FileNotFoundInSent);
    // An unsigned MDN is compared too, if it carries a MIC.
    const bool checkMic = context.partner.GetRequestSignedMDNs() || read.isSigned || mdn.receivedMic.has_value();
    if (entry && !entry->fileHash.empty() && checkMic) {
        // The stored hash is the base64 digest, a comma and the algorithm name. Without a comma
        // the whole text counts as the digest and no algorithm is known, so the comparison is
        // skipped.
        const std::size_t comma = entry->fileHash.find(',');
        const auto digest = FromBase64(entry->fileHash.substr(0, comma));
        const auto algorithm =
            comma == std::string::npos ? std::nullopt : MicAlgOfName(entry->fileHash.substr(comma + 1));
        if (digest && algorithm)
            PostMicCheck(connId, mdn, {*digest, *algorithm}, entry->fileID);
    }
    return 200;
}

} // namespace qx5
