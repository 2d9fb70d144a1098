/*
 * Books a posted AS2 message from its entry in the sent register to the receipt in the HTTP
 * answer. The entry has to be made before the answer is settled, because an MDN is matched against
 * it and against the MIC kept there. Settling goes by the partner's MDN request mode; a
 * synchronous MDN has to pass the message ID check and then the signature check before its
 * disposition counts. An MDN that passes both, positive or negative, ends with the entry taken
 * back, while in the waiting cases the entry stays for a later MDN.
 */
#include "as2/lines/as2_sent_message.h"

#include "as2/lines/as2_common.h"
#include "as2/message/as2_algorithms.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "jobs/files/sent_folder.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

namespace qx5 {

As2SentMessage::As2SentMessage(ConnectionId connId, const AS2PartnerDB& partner, const TFileInfo& info,
                               const As2BuiltMessage& message, Path outDir)
    : connId_(connId), partner_(partner), info_(info), message_(message), outDir_(std::move(outDir)) {}

void As2SentMessage::Register() {
    TSentFileFlags entry{
        .fileID = info_.fileId, .fileSize = info_.size, .fileName = info_.name, .virtualName = info_.vName};
    // The value is the digest in Base64, a comma and the algorithm name. For a partner without
    // signed messages the field keeps its default.
    if (partner_.GetSignedMsgs())
        entry.fileHash = ToBase64(message_.mic.digest) + "," + MicAlgName(message_.mic.algorithm);
    std::shared_ptr<TSentFolder> folder;
    try {
        // Registered first, so that no copy is in "sent" without its entry; without its copy the entry would be
        // dropped as soon as the register is checked.
        folder = AllSentFolders().GetSentFolder(outDir_);
        folder->AddArrivingFile(entry, {}); // a copy: the message's spool file stays the message's
        // Set after AddArrivingFile has returned, so that Withdraw does nothing for a message
        // whose entry was not made.
        registered_ = true;
    } catch (const std::exception& error) {
        // A fault of the register is reported but does not end the method: the copy is still
        // attempted.
        OdetteInterface().InternalError(connId_, error.what(), ErrorClass::Error, InternalErrors::FileAccessError);
    }
    if (!SaveCopy(outDir_ / kSentFolder, info_.name, message_.file->Name()))
        OdetteInterface().InternalError(connId_, (outDir_ / kSentFolder / info_.name).native(), ErrorClass::Error,
                                        InternalErrors::FileAccessError, errno, info_.fileId);
    // The pointer is null when GetSentFolder threw. This comes after the copy, so that the
    // register hears of the file once its copy has been tried.
    if (folder)
        folder->Arrived(info_.name);
}

void As2SentMessage::Withdraw() {
    if (!registered_)
        return;
    // Cleared before the attempt, so a second call does nothing even if this one fails.
    registered_ = false;
    try {
        AllSentFolders().GetSentFolder(outDir_)->WithdrawFile(
            {.fileID = info_.fileId, .fileName = info_.name, .virtualName = info_.vName});
    } catch (const std::exception&) {
        // The register is reported by whoever reads it next.
    }
}

void As2SentMessage::Settle(const HttpPostResult& answer, TFileLine& file) {
    const TMDNRequestMode mode = partner_.GetMDNRequestMode();
    // Stays empty for an empty body, under mrmNone and when reading throws; in the last case
    // parseError holds the reason for the warning below.
    std::optional<MdnReadResult> read;
    std::string parseError;
    // Under mrmNone an MDN was not asked for, and counts as none.
    if (!answer.body.empty() && mode != TMDNRequestMode::mrmNone) {
        try {
            read = ReadAnswerMdn(answer);
        } catch (const std::exception& error) {
            parseError = Format(Tr("Error parsing AS2 receipt: [%s] %s"), GradeTag(error), error.what());
        }
    }
    if (read && mode == TMDNRequestMode::mrmSyncronous)
        return SettleWithMdn(*read, file);
    // The synchronous mode gets here when no MDN could be read. The file is then left as owed,
    // with a warning, instead of being marked as failed.
    switch (mode) {
    case TMDNRequestMode::mrmSyncronous:
        OdetteInterface().InternalError(
            connId_, Format(Tr("MDN was requested synchronous but no (valid) MDN was received: %s"), parseError),
            ErrorClass::Warning);
        return file.SetTransferState(TFileTransferState::ftsEERPOutstanding);
    case TMDNRequestMode::mrmAsynchronous: return file.SetTransferState(TFileTransferState::ftsEERPOutstanding);
    // No receipt will come, so the backup copy is made at once. The transfer state is left as the
    // caller set it.
    case TMDNRequestMode::mrmNone: SaveCopyIn(kOutgoingBackupFolder); return;
    }
}

void As2SentMessage::SaveCopyIn(std::string_view folder) const {
    // A copy for the operator; the transfer does not depend on it.
    static_cast<void>(SaveCopy(outDir_ / folder, info_.name, message_.file->Name()));
}

MdnReadResult As2SentMessage::ReadAnswerMdn(const HttpPostResult& answer) const {
    MimeHeader header;
    // The HTTP fields double as the MIME header of the answer's body, which ReadMdn needs to find
    // the parts and the signature.
    for (const auto& [name, value] : answer.headers)
        header.Set(name, value);
    return ReadMdn(header, answer.body,
                   CertDB().CopyAllPartnerCerts(partner_.GetKeyCode(), TCertUsage::cuAS2_MDNSigning, cert_item::kAs2));
}

void As2SentMessage::SettleWithMdn(const MdnReadResult& read, TFileLine& file) {
    auto& events = OdetteInterface();
    const As2Mdn& mdn = read.mdn;
    // The virtual name is the message ID as it was sent, and the comparison is exact. An MDN for
    // another message settles nothing here.
    if (mdn.originalMessageId != info_.vName) {
        events.InternalError(connId_,
                             Format(Tr("Message ID mismatch in received MDN.\r\nReceived: %s\r\nExpected: %s"),
                                    mdn.originalMessageId, info_.vName),
                             ErrorClass::Warning);
        return file.SetTransferState(TFileTransferState::ftsEERPOutstanding);
    }
    // An MDN that does not prove its sender acknowledges nothing: the file waits in "sent".
    if (!MdnProvesSender(read))
        return file.SetTransferState(TFileTransferState::ftsEERPOutstanding);
    const TGPID fileId = info_.fileId;
    ReceiptInfo receipt{.fileName = info_.name,
                        .fileId = fileId,
                        .dateTime = info_.dateTime,
                        .size = info_.size,
                        .virtName = mdn.originalMessageId};
    if (mdn.IsNegative()) {
        // Relies on a negative MDN having at least one error, since front() on an empty list is
        // undefined.
        receipt.reason = mdn.errors.front().code;
        receipt.reasonText = BuildMDNErrorTxt(mdn);
        events.ReceivingNERP(connId_, receipt, outDir_);
        file.SetTransferState(TFileTransferState::ftsError);
        SaveCopyIn(kErrorFolder);
    } else {
        events.ReceivingEERP(connId_, receipt, outDir_);
        file.SetTransferState(TFileTransferState::ftsSendSuccess);
        SaveCopyIn(kOutgoingBackupFolder);
        // The MIC is that of a signed message's content, and is owed where the MDN was asked signed, came signed or
        // carries one: an unsigned MDN that was not asked to be signed needs none.
        const bool checkMic = partner_.GetSignedMsgs() &&
                              (partner_.GetRequestSignedMDNs() || read.isSigned || mdn.receivedMic.has_value());
        // The file is already booked as sent at this point; the MIC computed when the message was
        // built is handed over for comparison with the one in the MDN.
        if (checkMic)
            PostMicCheck(connId_, mdn, message_.mic, fileId);
    }
    // Reached for acceptance and refusal alike; the early returns above skip it.
    Withdraw();
}

bool As2SentMessage::MdnProvesSender(const MdnReadResult& read) const {
    auto& events = OdetteInterface();
    const TGPID fileId = info_.fileId;
    const MdnSignature signature = JudgeMdnSignature(read);
    if (signature.state == TSignState::stVerified)
        events.InternalError(connId_, {}, ErrorClass::Hint, InternalErrors::xERPSigIsValid, 0, fileId);
    // The dereference relies on read.signature being set whenever the state is stInvalid.
    if (signature.state == TSignState::stInvalid)
        events.InternalError(connId_, signature.certificates, ErrorClass::Warning, InternalErrors::xERPSigNotVerified,
                             static_cast<int>(*read.signature), fileId);
    // An unsigned MDN is good enough unless the partner is set up to be asked for signed ones:
    // stNone gives true without that setting and false with it.
    const bool unsignedButAsked = signature.state == TSignState::stNone && partner_.GetRequestSignedMDNs();
    if (unsignedButAsked)
        events.InternalError(connId_, Tr("Signed MDN was requested but the received MDN was not singed."),
                             ErrorClass::Warning);
    return signature.state != TSignState::stInvalid && !unsignedButAsked;
}

} // namespace qx5
