/*
 * Gives the filter engine its EDI steps: queueing a file for the EDI processing, splitting data
 * into messages, archiving a message and printing it. The steps work together through the item's
 * metadata: the splitter stores the message's class, type and unique info, and the archiving and
 * printing steps reject an item that lacks the values they need. The splitter hands out one
 * message per run and is suspended until that item is freed, which makes it ready for the next.
 * The other filters finish in a single run and pass their input on when they succeed.
 */
#include "ediprocessing/edi_filters.h"

#include "common/errors/fault_report.h"
#include "common/printing/text_printer.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/msg_class_list.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/vda_od_interface.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

using enum TFilterResult;
using enum TFilterState;

constexpr std::string_view kEdiPinType = "EDI";

} // namespace

// Tries the classes of the type in order and takes the first that can read the data. The stream is
// rewound around each attempt, so one class does not start where another stopped. When none
// succeeds the metadata stays unchanged.
bool ReadUniqueInfo(std::string_view msgType, Stream& stream, TMetaDataList& metaData) {
    for (std::size_t i = 0; i < MsgTypList().GetClasses(msgType).size(); ++i) {
        stream.Seek(0);
        const auto instance = MsgTypList().CreateInstance(msgType, i);
        const auto info = instance ? instance->GetUniqueInfo(stream) : std::nullopt;
        stream.Seek(0);
        if (!info)
            continue;
        TMetaData& unique = metaData.GetByName("UniqueInfo");
        // Emptied first, because an item copied from the input may already carry an entry of this
        // name, and Add would otherwise come on top of it.
        unique = TMetaData();
        // The value "true" is what TFilter_MessageDBList checks before it archives the item.
        unique.Add("true", TMetaDataList{{"Date", AsBytes(info->date)},
                                         {"CustNo", AsBytes(info->custNo)},
                                         {"ID1", AsBytes(info->id1)},
                                         {"ID2", AsBytes(info->id2)},
                                         {"Type", AsBytes(info->type)}});
        return true;
    }
    return false;
}

PropertyTable TFilter_EDIQueue::Properties() {
    return {Required("CharSet", charSet_),   Required("Filter", filter_),
            Required("KeyCode", keyCode_),   Required("OverrideDefaultEDI", overrideDefaultEDI_),
            Required("PrintEDI", printEDI_), Required("SendEDI", sendEDI_)};
}

TFilterResult TFilter_EDIQueue::Execute() {
    using enum TProcessingOption;
    TProcessingOptions options;
    // The three options are independent here: sending and printing are handed on even when the
    // override is off.
    if (overrideDefaultEDI_)
        options.Insert(poOverrideDefaultEDI);
    if (sendEDI_)
        options.Insert(poSendEDI);
    if (printEDI_)
        options.Insert(poPrintEDI);
    TVDAOdInterface* edi = VDAOdInterface();
    if (!edi) {
        // The file stays where it is; the rule's poller offers it again.
        SysWatch().Error(
            Format(Tr("\"%s\" was not queued: the EDI processing does not run."), GetInputItem().fileName.native()));
        ReleaseInputs();
        return frError;
    }
    const TPinItem& item = GetInputItem();
    // The comparison is exact, so any spelling other than "ebcdic" counts as a different character
    // set.
    edi->PutIncomingExtEDI(item.fileName, keyCode_, options, charSet_ == "ebcdic", filter_, item.gpid);
    PassThrough();
    return frOK;
}

TFilter_ForEachMessage::TFilter_ForEachMessage() : TFilterObject({TrEdi("EDI message(s)"), "FOREACHMSG", 1, 2}) {}

void TFilter_ForEachMessage::Init() {
    // The first output carries the single messages, the second gets the input item itself once all
    // messages are done.
    GetOutputPins()[0].name = "Message";
    GetOutputPins()[0].type = kEdiPinType;
    GetOutputPins()[1].name = "Signal";
}

TFilterResult TFilter_ForEachMessage::Execute() {
    // Terminated means that a new input has arrived. In any other state the run continues with the
    // messages_ and next_ of the run before.
    if (State() == fsTerminated) {
        messages_.clear();
        next_ = 0;
        Stream& input = InputData();
        msgClass_ = MsgClassList().Identify(input).msgClassID;
        if (msgClass_.empty()) {
            SysWatch().Error(Tr("Unable to identify message class."));
            ReleaseInputs();
            return frBreak;
        }
        // The identification has read from the input, and the split needs it from the start.
        input.Seek(0);
        messages_ = MsgClassList().Split(msgClass_, input);
        SysWatch().ProgressInit(static_cast<std::int64_t>(messages_.size()));
        if (messages_.empty()) {
            SysWatch().Error(Tr("Error splitting data into individual messages"));
            SysWatch().ProgressMax();
            ReleaseInputs();
            return frError;
        }
    }
    const std::size_t count = messages_.size();
    while (next_ < count) {
        // next_ moves on before the message is handled, so none is taken twice, whichever way the
        // pass ends. It also gives the log a count from one: the first of three is shown as 1 of
        // 3.
        MemoryStream& message = messages_[next_++].data;
        SysWatch().Status(Format(Tr("Processing message %d of %d"), next_, count), 1);
        message.Seek(0);
        const IdentifiedType type = MsgTypList().IdentifyMessageType(message, msgClass_);
        SysWatch().Progress();
        if (type.typeID.empty()) {
            ReportUnidentified(type.typeHint);
            // Frees the memory of the unidentified message at once, and the loop goes on to the
            // next within the same run.
            message = MemoryStream();
            continue;
        }
        PinItemPtr item = GetInputItem().Copy();
        // Several messages share one input file, so each gets an ID of its own and no file name. A
        // single message keeps both from the input.
        if (count > 1) {
            item->fileName.clear();
            item->gpid = SysWatch().GetNewGPID();
        }
        message.Seek(0);
        // The data is moved, not copied, so the element in messages_ must not be read after this.
        item->SetStream(std::make_unique<MemoryStream>(std::move(message)));
        item->metaData.SetValue("MsgClass", msgClass_);
        item->metaData.SetValue("MsgType", type.typeID);
        // Without the unique info the message still goes out, but TFilter_MessageDBList will
        // refuse it.
        if (!ReadUniqueInfo(type.typeID, item->GetStream(), item->metaData))
            SysWatch().Warning(Tr("Error reading data for identification."));
        SetOutputItem(0, std::move(item));
        // One message is out at a time; FreePinItem sets the state back to ready when its item is
        // released.
        SetState(fsSuspended);
        return frOK;
    }
    // The last messages were not identified: the input goes on as after a last message that was.
    Finish();
    return frOK;
}

void TFilter_ForEachMessage::Finish() {
    messages_.clear();
    // Terminated is the state from which Execute starts afresh, so the next input is split anew.
    SetState(fsTerminated);
    PassThrough(0, 1);
    SysWatch().ProgressMax();
}

void TFilter_ForEachMessage::FreePinItem(TOutputPin& sender, bool terminate) {
    sender.Release();
    // Only the message output drives the loop; freeing the signal output needs nothing more.
    if (&sender != &GetOutputPins()[0])
        return;
    // On termination the remaining messages are dropped and the input side is told, without a
    // signal on the second output.
    if (terminate) {
        messages_.clear();
        SetState(fsTerminated);
        GetInputPins().SignalFree(true);
        return;
    }
    // With three messages, next_ is 2 after the second one, so the filter becomes ready again;
    // after the third it is 3 and the input is finished below.
    if (GetInputPins().GetReady() && next_ < messages_.size())
        return SetState(fsReady);
    const auto operation = BeginOwnOperation();
    Finish();
}

void TFilter_ForEachMessage::EndRun() {
    messages_.clear();
    next_ = 0;
    TFilterObject::EndRun();
}

TFilter_MessageDBList::TFilter_MessageDBList() : TFilterObject({TrEdi("Add Message To DB and List"), "MSGSDBLIST"}) {}

void TFilter_MessageDBList::Init() {
    GetInputPins()[0].type = kEdiPinType;
    GetOutputPins()[0].type = kEdiPinType;
}

TFilterResult TFilter_MessageDBList::Execute() {
    TPinItem& item = GetInputItem();
    if (item.metaData.GetValue("UniqueInfo") != "true") {
        SysWatch().Error(Tr("Missing MetaData \"UniqueInfo\""));
        return frError;
    }
    const std::string partnerID = item.metaData.GetValue("PartnerID");
    if (partnerID.empty()) {
        SysWatch().Error(Tr("Missing MetaData \"PartnerID\""));
        return frError;
    }
    SysWatch().CurrentOperation()->SetKeyCode(partnerID);
    // Any value other than "incoming", including a missing one, files the message in the outbox.
    const auto mode =
        item.metaData.GetValue("Direction") == "incoming" ? TEDIViewMode::evmInbox : TEDIViewMode::evmOutbox;
    Stream& data = item.GetStream();
    data.Seek(0);
    bool added = false;
    // Two failures are kept apart: false from the call means that the module does not run, while
    // added staying false means that it ran but gave no entry.
    if (!WithEDIAutoProc([&](TEDIAutoConvert& edi) { added = edi.AddToDatabase(data, partnerID, mode) != nullptr; })) {
        SysWatch().Error(Tr("The message was not archived: the EDI processing does not run."));
        return frError;
    }
    if (!added)
        return frError;
    PassThrough();
    return frOK;
}

TFilter_PrintMessage::TFilter_PrintMessage() : TFilterObject({TrEdi("Print EDI message"), "MSGPRINT"}) {}

void TFilter_PrintMessage::Init() {
    GetInputPins()[0].type = kEdiPinType;
    GetOutputPins()[0].type = kEdiPinType;
}

PropertyTable TFilter_PrintMessage::Properties() {
    return {Optional("MsgTypeClass", msgTypeClass_),
            Optional("PrinterName", printerName_),
            Optional("PaperSize", paperSize_),
            Optional("PaperSource", paperSource_),
            Optional("PrinterOrientation", PropertySetter(orientation_, {"poPortrait", "poLandscape"})),
            Optional("Identity", identity_)};
}

TFilterResult TFilter_PrintMessage::Execute() {
    TPinItem& item = GetInputItem();
    const std::string msgType = item.metaData.GetValue("MsgType");
    if (msgType.empty()) {
        SysWatch().Error(Tr("Missing MetaData \"MsgType\""));
        return frError;
    }
    const auto classes = MsgTypList().GetClasses(msgType);
    if (classes.empty()) {
        SysWatch().Error(Format(Tr("No registered classes for message type %s"), msgType));
        return frError;
    }
    std::unique_ptr<IMessageType> instance;
    if (!msgTypeClass_.empty()) {
        // The loop does not stop at a match, so the last class with the wanted name is the one
        // used.
        for (const MessageTypeClass& msgClass : classes) {
            auto candidate = TMessageTypeList::CreateInstanceOf(msgType, msgClass);
            if (candidate && SameText(TypeName(typeid(*candidate)), msgTypeClass_))
                instance = std::move(candidate);
        }
        if (!instance) {
            SysWatch().Error(Format(Tr("Unknown message type class \"%s\""), msgTypeClass_));
            return frError;
        }
    } else if (!(instance = MsgTypList().CreateInstance(msgType))) {
        SysWatch().Error(Format(Tr("No message type object for message type %s"), msgType));
        return frError;
    }
    TFilterResult result = frError;
    Stream& data = item.GetStream();
    const std::string partnerID = item.metaData.GetValue("PartnerID");
    // The result is set inside the call and read after it; it starts as frError, so only a
    // completed print lets the item pass.
    Synchronize([&] { result = SynchronizedPrint(*instance, data, partnerID); });
    if (result == frOK)
        PassThrough();
    return result;
}

TFilterResult TFilter_PrintMessage::SynchronizedPrint(IMessageType& msgType, Stream& data,
                                                      const std::string& partnerID) {
    const std::vector<std::string> printers = TextPrinter().PrinterNames();
    if (printers.empty()) {
        SysWatch().Error(Tr("No printer installed"));
        return frError;
    }
    PrinterSettings settings{
        .paper = paperSize_, .bin = paperSource_, .orientation = static_cast<TPrinterOrientation>(orientation_)};
    // With "default" the printer name in the settings stays empty. A name that is not installed
    // ends the same way, but with a warning. Installed names are compared without regard to case.
    if (printerName_ != "default") {
        if (std::ranges::any_of(printers, [this](const std::string& name) { return SameText(name, printerName_); }))
            settings.printerName = printerName_;
        else
            SysWatch().Warning(Tr("No printer was selected for printing or printer was not found. Default printer "
                                  "will be used."));
    }
    try {
        // The printer has to be selected beforehand, since the message's own Print call is given
        // no printer settings.
        TextPrinter().Select(settings);
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(
            Format(Tr("Fatal error while setting printer settings: [%s] %s"), GradeTag(error), error.what()));
        return frError;
    }
    try {
        data.Seek(0);
        if (msgType.Print(data, partnerID, identity_)) {
            SysWatch().Status(Format(Tr("Printing \"%s\" successful"), msgType.GetShortName()));
            return frOK;
        }
    } catch (const std::exception& error) {
        SysWatch().Error(
            Format("%s: %s", Format(Tr("Printing \"%s\" failed"), msgType.GetShortName()), FaultText(error)));
        return frError;
    }
    // Reached only when Print returned false without an exception, so there is no further reason
    // to log.
    SysWatch().Error(Format(Tr("Printing \"%s\" failed"), msgType.GetShortName()));
    return frError;
}

} // namespace qx5
