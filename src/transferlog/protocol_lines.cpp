#include "transferlog/protocol_lines.h"

#include "common/errors/oftp_errors.h"
#include "common/events/odette_interface.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/xml/xml_text.h"

namespace qx5 {
namespace {

using enum JobEvent;
using Fields = std::vector<std::string>;

std::string TimeText(DateTime time) {
    return DateTimeToStrFmt(kProtocolTimeFormat, time);
}

std::string Escaped(std::string_view text) {
    return HTMLEncode(XmlStorable(text));
}

/// Nothing for an empty value.
std::string Attribute(std::string_view name, std::string_view value) {
    return value.empty() ? "" : Format(" %s=\"%s\"", name, ReplaceAll(Escaped(value), "\"", "&quot;"));
}

/// An optional field goes with its separator, so the later ones move up.
Fields WithOptional(Fields fields, const Fields& optional) {
    std::ranges::copy_if(optional, std::back_inserter(fields), [](const std::string& text) { return !text.empty(); });
    return fields;
}

/// Whom a line is about. What is not given is taken from the current transmission.
struct Subject {
    std::string partner = OdetteInterface().GetKeyCode();
    TGPID fileId = 0;
    TGPID jobId = OdetteInterface().GetJobID();
    DateTime time = OdetteInterface().InterfaceNow();
};

Subject CurrentFile() {
    return {.fileId = OdetteInterface().GetCurrentFileID()};
}

/// The file may belong to a partner behind the connected one.
Subject CurrentFileOfItsPartner() {
    return {.partner = OdetteInterface().GetFile_PartnerKey(), .fileId = OdetteInterface().GetCurrentFileID()};
}

class LineWriter {
public:
    explicit LineWriter(ProtocolLineSink sink) : sink_(std::move(sink)) {}

    void Write(JobEvent event, const Fields& fields, const Subject& subject = {}) const {
        std::string id = subject.jobId != 0 ? GPIDToString(subject.jobId) : "";
        if (subject.jobId != 0 && subject.fileId != 0)
            id = GPIDToString(subject.fileId) + ":" + id;
        sink_(event,
              Format("<jobev ev=\"%c\" time=\"%s\"%s>%s</jobev>", static_cast<char>(event), TimeText(subject.time),
                     Attribute("id", id) + Attribute("partner", subject.partner), Escaped(JoinStrings(fields, "|"))));
    }

    void SysWatchSync(const TSWMessageData& message) const {
        if (message.screenOnly)
            return;
        const bool hasId = !message.gpid.empty() && message.gpid.front() != 0;
        sink_(None, Format("<swevent type=\"%d\"%s time=\"%s\"%s%s>%s</swevent>", message.messageType,
                           Attribute("sender", message.sender), TimeText(message.time),
                           Attribute("id", hasId ? IDChainToString(message.gpid) : ""),
                           Attribute("partner", message.keyCode), Escaped(message.msgText)));
    }

    void InternalError(const InternalErrorInfo& error) const {
        constexpr const char* kClasses[] = {"Hint", "Warning", "Error"};
        const std::string text = InternalErrorToString(error.errorClass, error.code, error.parts, false, error.number);
        if (error.code == InternalErrors::EndNoError)
            Write(JOBEV_ActEndNoError, {text});
        else
            Write(JOBEV_IntError, {kClasses[static_cast<int>(error.errorClass)], text},
                  error.fileId != 0 ? Subject{.fileId = error.fileId} : CurrentFile());
    }

    void ExternalError(const ExternalErrorInfo& error) const {
        const auto write = [&](const char* kind, const Subject& subject) {
            Write(JOBEV_ExtError, {kind, std::to_string(error.number), error.text}, subject);
        };
        if (error.reason == AbortReason::releaseInd && error.number == 0)
            Write(JOBEV_PasEndNoError, {error.text});
        else if (error.reason == AbortReason::fileTransferFailed)
            write("FileError", CurrentFile());
        else if (error.reason == AbortReason::fileRejected)
            write("FileRejected", CurrentFile());
        else if (error.reason == AbortReason::fileWrongSize)
            write("FileSizeError", CurrentFile());
        else
            write("Error", {});
    }

    void ListenStateChange(const ListenStateInfo& listener) const {
        const auto write = [&](const char* kind, int code, const std::string& text) {
            Write(JOBEV_ListenStateChange,
                  {kind, std::to_string(code), text, L3TypeToString(listener.l3Type), std::to_string(listener.port)});
        };
        if (listener.state == TListenState::lsListening)
            write("Listen", 0, "Listener started");
        else if (listener.state == TListenState::lsListeningWithError)
            write("Warning", listener.errorCode, listener.reasonText);
        else if (listener.state == TListenState::lsError && !listener.TlsWithoutCertificate())
            write("Error", listener.errorCode, listener.reasonText);
    }

    void StartFile(JobEvent event, const char* word, const FileStart& file, const Fields& optional) const {
        const std::string date = TimeText(OdetteInterface().GetCurrentDate());
        Write(event, WithOptional({word, file.virtName, file.fileName, date, std::to_string(file.size)}, optional),
              CurrentFileOfItsPartner());
    }

    void EndFile(JobEvent event, bool success, int errorNum) const {
        const TFileInfo& file = OdetteInterface().CurrentFileInfo();
        const std::string date = TimeText(file.dateTime);
        const bool sending = event == JOBEV_EndSend;
        if (success)
            Write(event, {sending ? "EndSend" : "EndReceive", file.vName, file.name, date, std::to_string(file.size)},
                  CurrentFileOfItsPartner());
        else if (sending)
            Write(event, {"Error", FileError(errorNum, file.description), file.vName, file.name, date},
                  CurrentFileOfItsPartner());
        else
            Write(event, {"Error", file.vName, file.name, date, FileError(errorNum, file.description)}, CurrentFile());
    }

    void Receipt(JobEvent event, const char* word, const ReceiptInfo& receipt) const {
        Fields fields{word, receipt.virtName, receipt.fileName, TimeText(receipt.dateTime),
                      std::to_string(receipt.size)};
        if (event == JOBEV_SendNERP || event == JOBEV_ReceiveNERP)
            fields = WithOptional(std::move(fields), {receipt.reasonText, std::to_string(receipt.reason)});
        Write(event, fields, CurrentFile());
    }

private:
    ProtocolLineSink sink_;
};

} // namespace

TRegisterModule CreateProtocolModule(std::string name, ProtocolLineSink sink) {
    const auto w = std::make_shared<const LineWriter>(std::move(sink));
    TRegisterModule m{.name = std::move(name)};
    m.OnBeginConnection = [w](const ConnectionBegin& e) {
        w->Write(JOBEV_BeginConn, {e.incoming ? "In" : "Out", e.partnerNum, L3TypeToString(e.l3Type)});
    };
    m.OnEndConnection = [w] {
        w->Write(OdetteInterface().GetConnSuccess() ? JOBEV_EndConnSuccess : JOBEV_EndConnFail, {});
    };
    m.OnBeginSession = [w] { w->Write(JOBEV_BeginTran, {OdetteInterface().GetPartnerBez()}); };
    m.OnWriteLn = [w](const std::string& text) { w->Write(JOBEV_WriteLn, {text}); };
    m.OnInternalError = [w](const InternalErrorInfo& e) { w->InternalError(e); };
    m.OnExternalError = [w](const ExternalErrorInfo& e) { w->ExternalError(e); };
    // An Odette ID comes as the command's field holds it, blank-padded in an offer that we make; the line holds the ID
    // alone, whichever way the file goes.
    m.OnStartSendingFile = [w](const FileStart& e) {
        w->StartFile(JOBEV_StartSend, "BeginSend", e, {Trim(e.sfidOrig), Trim(e.sfidDest)});
    };
    m.OnStartReceivingFile = [w](const FileStart& e) {
        w->StartFile(JOBEV_StartReceive, "BeginReceive", e, {Trim(e.sfidOrig), Trim(e.sfidDest), e.description});
    };
    m.OnEndSendingFile = [w](bool success, int errorNum) { w->EndFile(JOBEV_EndSend, success, errorNum); };
    m.OnEndReceivingFile = [w](bool success, int errorNum) { w->EndFile(JOBEV_EndReceive, success, errorNum); };
    m.OnSendingEERP = [w](const ReceiptInfo& e) { w->Receipt(JOBEV_SendEERP, "SendEERP", e); };
    m.OnReceivingEERP = [w](const ReceiptInfo& e) { w->Receipt(JOBEV_ReceiveEERP, "ReceiveEERP", e); };
    m.OnSendingNERP = [w](const ReceiptInfo& e) { w->Receipt(JOBEV_SendNERP, "SendNERP", e); };
    m.OnReceivingNERP = [w](const ReceiptInfo& e) { w->Receipt(JOBEV_ReceiveNERP, "ReceiveNERP", e); };
    m.OnListenStateChange = [w](const ListenStateInfo& e) { w->ListenStateChange(e); };
    m.OnJobsJoined = [w](const JobsJoinedInfo& e) {
        w->Write(JOBEV_JobJoined, {"JobJoined", GPIDToString(e.newId)}, {e.keyCode, 0, e.oldId, Now()});
    };
    m.OnInterfaceError = [w](const InterfaceErrorInfo& e) {
        w->Write(JOBEV_InterfaceError, {"Error", e.error, e.module, std::to_string(static_cast<int>(e.event)), e.stack},
                 {.partner = e.partner, .jobId = 0});
    };
    m.OnSysWatchSync = [w](const TSWMessageData& message) { w->SysWatchSync(message); };
    return m;
}

} // namespace qx5
