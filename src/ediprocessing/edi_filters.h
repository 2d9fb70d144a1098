#pragma once

#include "edi/messages/message_type.h"
#include "edi/model/msg_class_list.h"
#include "filterengine/model/filter_object.h"
#include "platform/stream.h"

namespace qx5 {

/// Queues the item's file for the EDI processing as data received from a partner: the end of an external-EDI rule.
class TFilter_EDIQueue final : public TFilterObject {
public:
    TFilter_EDIQueue() : TFilterObject({"QueueExternalEDI", "EXTEDI"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;

    std::string charSet_;
    std::string filter_;
    std::string keyCode_;
    bool overrideDefaultEDI_ = false;
    bool printEDI_ = false;
    bool sendEDI_ = false;
};

/// Splits the item's data into its messages and gives them one at a time on "Message"; the item itself goes on to
/// "Signal" after the last.
class TFilter_ForEachMessage final : public TFilterObject {
public:
    TFilter_ForEachMessage();
    void Init() override;
    void FreePinItem(TOutputPin& sender, bool terminate) override;
    void EndRun() override;

private:
    PropertyTable Properties() override { return {Optional("MessageTypes", messageTypes_)}; }
    TFilterResult Execute() override;
    void Finish();

    std::vector<std::string> messageTypes_; ///< kept for the graph text; the split takes every message
    std::vector<SplitMessage> messages_;
    std::size_t next_ = 0;
    std::string msgClass_;
};

/// Adds an identified message to the archive and to the inbox or outbox.
class TFilter_MessageDBList final : public TFilterObject {
public:
    TFilter_MessageDBList();
    void Init() override;

private:
    TFilterResult Execute() override;
};

/// Prints a message with its type's printout, on the main thread.
class TFilter_PrintMessage final : public TFilterObject {
public:
    TFilter_PrintMessage();
    void Init() override;

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;
    TFilterResult SynchronizedPrint(IMessageType& msgType, Stream& data, const std::string& partnerID);

    std::string msgTypeClass_;
    std::string printerName_ = "default";
    int paperSize_ = 0;
    int paperSource_ = 0;
    int orientation_ = 0;
    int identity_ = 0;
};

/// The message's identification as metadata "UniqueInfo" of the item; false when no class of the type gives one.
bool ReadUniqueInfo(std::string_view msgType, Stream& stream, TMetaDataList& metaData);

} // namespace qx5
