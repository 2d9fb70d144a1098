#include "transferlog/analysis/job_details.h"

#include "common/oplog/message_data.h"
#include "common/transfer/transport.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "transferlog/protocol_format.h"

namespace qx5::analysis {
namespace {

using Kind = TDetailRow::Kind;
using enum TDetailColour;

constexpr int Type(TSWMessageType type) {
    return static_cast<int>(type);
}

std::string FieldTime(const std::vector<std::string>& fields, std::size_t index) {
    const auto time = index < fields.size() ? StrToDateTimeFmt(kProtocolTimeFormat, fields[index]) : std::nullopt;
    return time ? DisplayTime(*time) : "?";
}

std::optional<TL3Type> L3TypeOf(TChannelType channel) {
    switch (channel) {
    case TChannelType::ctOFTP_ISDN: return TL3Type::l3tISDN;
    case TChannelType::ctOFTP_TCP: return TL3Type::l3tTCPIP;
    case TChannelType::ctOFTP2: return TL3Type::l3tTLS;
    case TChannelType::ctAS2: return TL3Type::l3tAS2;
    case TChannelType::ctSFTP: return TL3Type::l3tSFTP;
    case TChannelType::ctFTP: return TL3Type::l3tFTP;
    default: return std::nullopt;
    }
}

bool IsOftpChannel(TChannelType channel) {
    return channel == TChannelType::ctOFTP_ISDN || channel == TChannelType::ctOFTP_TCP ||
           channel == TChannelType::ctOFTP2;
}

bool IsAcknowledged(TChannelType channel) {
    return IsOftpChannel(channel) || channel == TChannelType::ctAS2;
}

TEventText SessionStart(const TJobItem& job, const std::vector<std::string>& fields, const TDetailContext& context) {
    const std::string name = context.partnerName ? context.partnerName(job.PartnerID()) : "";
    const std::string partner =
        name.empty() ? Format(Tr("Unknown ID (%s)"), job.PartnerID()) : Format(Tr("Partner: %s"), name);
    const bool outgoing = job.OdetteJob().ojt == TOJType::ojtOutgoing;
    std::string line = job.ChannelType() == TChannelType::ctOFTP_ISDN
                           ? (outgoing ? Tr("Outgoing call") : Tr("Incoming call"))
                           : (outgoing ? Tr("Outgoing connection") : Tr("Incoming connection"));
    if (const auto l3 = L3TypeOf(job.ChannelType()))
        line = Format("%s (%s)\r\n", line, L3TypeToString(*l3));
    else
        line += "\r\n";
    if (fields.size() > 1)
        line += Format(outgoing ? Tr("To: %s\r\n") : Tr("From: %s\r\n"), fields[1]);
    return {line + partner};
}

TEventText Message(const std::vector<std::string>& fields, const std::string& text) {
    const std::string& kind = fields.front();
    // A failure of a file reads as any other error.
    if (kind == "Error" || kind == "FileError" || kind == "FileRejected" || kind == "FileSizeError") {
        if (fields.size() >= 3)
            return {Format(Tr("[Error] %s (%s)"), fields[2], fields[1]), Error};
        return {fields.size() == 2 ? Format(Tr("[Error] %s"), fields[1]) : Tr("[Error] Unknown error"), Error};
    }
    if (kind == "Warning")
        return {Format(Tr("[Warning] %s"), fields.size() > 1 ? fields[1] : ""), Warning};
    if (kind == "Hint")
        return {Format(Tr("[Hint] %s"), fields.size() > 1 ? fields[1] : ""), Hint};
    return {text};
}

TEventText Listener(const std::vector<std::string>& f, const std::string& text) {
    switch (f.size()) {
    case 0:
    case 1:
    case 2: return {Format(Tr("[Listen error] %s"), text), Error};
    case 3: return {Format(Tr("[Listen error] %s"), f[2]), Error};
    case 4: return {Format(Tr("[%s listen error] %s"), f[3], f[2]), Error};
    default:
        if (SameText(f[0], "Error"))
            return {Format(Tr("[%s listen error] %s"), f[3], f[2]), Error};
        if (SameText(f[0], "Warning"))
            return {Format(Tr("[%s listen warning] %s"), f[3], f[2]), Warning};
        return {Format(Tr("%s listener started on port %s"), f[3], f[4])};
    }
}

/// The end of a transfer: "O" for a reception, "P" for a sending.
TEventText TransferEnd(const TJobItem& job, const std::vector<std::string>& f, bool receiving) {
    if (f.size() > 1 && f[0] == "Error") {
        // A failed sending names its reason first: Error|reason|virtual|local|date.
        std::string text = receiving ? Format(Tr("Error receiving file %s"), f[1])
                                     : Format(Tr("Error sending file %s"), f.size() > 2 ? f[2] : f[1]);
        const std::string& reason = receiving ? (f.size() >= 5 ? f[4] : std::string()) : f[1];
        if (!reason.empty() && reason != "0")
            text += "\r\n" + Tr(reason.c_str());
        return {text, Error};
    }
    if (f.size() < 5)
        return {};
    if (f[4] == "0" && IsOftpChannel(job.ChannelType()))
        return {Format(receiving ? Tr("Error receiving file %s (0 Byte received)")
                                 : Tr("Error sending file %s (0 Byte sent)"),
                       f[1]),
                Error};
    if (receiving)
        return {Format(Tr("Receiving successful\r\n%s Byte"), f[4])};
    return {f[4] == "0" ? Tr("Sending successful") : Format(Tr("Sending successful\r\n%s Byte sent"), f[4])};
}

TEventText TransferStart(const TJobItem& job, const std::vector<std::string>& f, bool receiving,
                         const std::string& linePartner, const TDetailContext& context) {
    if (f.size() <= 4)
        return {};
    std::string text =
        Format(receiving ? Tr("Receiving file\r\nVirtual name : %s\r\nLocal name : %s\r\nTime stamp : %s")
                         : Tr("Sending file\r\nVirtual name : %s\r\nLocal name : %s\r\nTime stamp : %s"),
               f[1], f[2], FieldTime(f, 3));
    if (f.size() > 5)
        text += "\r\n" + Tr("SFID originator: ") + f[5];
    if (f.size() > 6)
        text += "\r\n" + Tr("SFID destination: ") + f[6];
    if (receiving && f.size() > 7)
        text += "\r\n" + Tr("Description: ") + f[7];
    if (receiving && !linePartner.empty() && linePartner != job.PartnerID())
        text += "\r\n" + Tr("Used partner account: ") +
                (context.partnerName ? context.partnerName(linePartner) : linePartner);
    return {text};
}

TEventText Receipt(const std::vector<std::string>& f, char letter) {
    if (letter == 'M' || letter == 'N') {
        if (f.size() <= 4)
            return {};
        return {Format(letter == 'M' ? Tr("EERP sent\r\nFile: %s (%s)\r\nTime stamp: %s\r\n%s Byte")
                                     : Tr("EERP received\r\nFile: %s (%s)\r\nTime stamp: %s\r\n%s Byte"),
                       f[1], f[2], FieldTime(f, 3), f[4])};
    }
    const bool sent = letter == 'C';
    if (f.size() > 6)
        return {
            Format(sent ? Tr("NERP sent\r\nFile: %s (%s)\r\nTime stamp: %s\r\nFile size: %s Bytes\r\nReason text: %s")
                        : Tr("NERP received\r\nFile: %s (%s)\r\nTime stamp: %s\r\nFile size: %s Bytes\r\nReason "
                             "text: %s"),
                   f[1], f[2], FieldTime(f, 3), f[4], f[5])};
    if (f.size() > 4)
        return {Format(sent ? Tr("NERP sent\r\nFile: %s (%s)\r\nTime stamp: %s\r\nFile size: %s Bytes")
                            : Tr("NERP received\r\nFile: %s (%s)\r\nTime stamp: %s\r\nFile size: %s Bytes"),
                       f[1], f[2], FieldTime(f, 3), f[4])};
    return {};
}

/// Builds the rows of one job's messages; a set of the jobs walked ends links that lead back.
class DetailsBuilder {
public:
    DetailsBuilder(const TDetailContext& context, const TJobItem& job) : c_(context) { walked_.insert(job.ID()); }

    void AddJobDetails(std::vector<TDetailRow>& rows, const TJobItem& job);
    void AddJobSummary(std::vector<TDetailRow>& rows, const TJobItem& job);

private:
    void AddActions(std::vector<TDetailRow>& rows, const TJobItem& job, TGPID id, std::set<TGPID>& seen);
    TDetailRow* AddMessageItem(std::vector<TDetailRow>& rows, const TJobItem& job, const TProtMsg& m,
                               std::string_view text);
    TDetailRow* AddJobMessages(std::vector<TDetailRow>& rows, const TJobItem& job, const TProtMsg& m,
                               std::string_view text);
    TDetailRow* AddOdetteEventItem(std::vector<TDetailRow>& rows, const TJobItem& job, const TProtMsg& m,
                                   std::string_view text);
    void AddLinkedJobMessages(std::vector<TDetailRow>& rows, const TJobItem& job);
    /// The messages of a node, the first that yields a row taking the rest below it.
    template <typename AddOne>
    TDetailRow* AddNode(std::vector<TDetailRow>& rows, const TProtMsgNode& node, AddOne add);
    static TDetailRow& Header(std::vector<TDetailRow>& rows, std::string title, int span);
    TDetailRow& NewMessageRow(std::vector<TDetailRow>& rows, const TProtMsg& m, const TGPIDChain& chain);

    const TDetailContext& c_;
    std::set<TGPID> walked_;
    TGPIDChain chain_; ///< of the node being walked, innermost first
};

TDetailRow& DetailsBuilder::Header(std::vector<TDetailRow>& rows, std::string title, int span) {
    return rows.emplace_back(
        TDetailRow{.kind = Kind::Header, .caption = std::move(title), .span = span, .expanded = true});
}

TDetailRow& DetailsBuilder::NewMessageRow(std::vector<TDetailRow>& rows, const TProtMsg& m, const TGPIDChain& chain) {
    return rows.emplace_back(TDetailRow{.caption = DisplayTime(m.time), .id = IDChainToString(chain)});
}

template <typename AddOne>
TDetailRow* DetailsBuilder::AddNode(std::vector<TDetailRow>& rows, const TProtMsgNode& node, AddOne add) {
    if (node.GPID() != 0)
        chain_.insert(chain_.begin(), node.GPID());
    std::optional<std::size_t> first; // its index in `rows`; it takes the node's following messages
    const auto take = [&](TDetailRow* row) {
        if (row && !first) {
            first = static_cast<std::size_t>(row - rows.data());
            rows[*first].expanded = true;
        }
    };
    const auto addText = [&](const TProtMsg& message, std::string_view text) {
        TDetailRow* row = add(first ? rows[*first].children : rows, message, text);
        take(first ? nullptr : row);
    };
    node.ForEachChild([&](const TProtMsgNode::Child& child) {
        std::vector<TDetailRow>& target = first ? rows[*first].children : rows;
        if (const auto* inner = std::get_if<const TProtMsgNode*>(&child)) {
            TDetailRow* row = AddNode(target, **inner, add);
            take(first ? nullptr : row);
            return;
        }
        const auto& message = std::get<TProtMsg>(child);
        if (message.texts.empty())
            addText(message, {});
        for (const std::string_view text : message.texts)
            addText(message, text);
    });
    if (node.GPID() != 0)
        chain_.erase(chain_.begin());
    return first ? &rows[*first] : nullptr;
}

void DetailsBuilder::AddActions(std::vector<TDetailRow>& rows, const TJobItem& job, TGPID id, std::set<TGPID>& seen) {
    if (!seen.insert(job.ID()).second)
        return;         // joins that lead back
    if (job.ID() == id) // the messages at a job's root carry its id alone
        for (const auto& [m, text] :
             job.FilteredMsgs(TMsgType::SWEvent(TJobType::jtSWEvent, Type(TSWMessageType::smtAction)))) {
            const std::string_view t = text;
            const bool failed = t.find("failure") != t.npos || t.find("false") != t.npos;
            rows.push_back({.caption = DisplayTime(m.time),
                            .event = ActionText(t),
                            .image = failed ? TDetailImage::Failed : TDetailImage::Done});
        }
    for (const auto& [m, text] : job.FilteredMsgs(TMsgType::OdetteEvent('J'))) {
        const auto fields = SplitStrings(std::string(text), '|');
        if (fields.size() > 1)
            if (const TJobItem* other = c_.jobs->GetJob(StrToInt64Def(fields[1], 0)))
                AddActions(rows, *other, id, seen);
    }
}

void DetailsBuilder::AddJobDetails(std::vector<TDetailRow>& rows, const TJobItem& job) {
    if (job.JobType() != TJobType::jtEPSSend && job.JobType() != TJobType::jtEPSTimer) {
        TDetailRow& source = Header(rows, Tr("Source"), 1);
        for (const auto& [m, text] :
             job.FilteredMsgs(TMsgType::SWEvent(TJobType::jtSWEvent, Type(TSWMessageType::smtNewGPID)))) {
            source.children.push_back({.kind = Kind::Line, .caption = std::string(text), .span = 3});
            source.children.push_back(
                {.kind = Kind::Line, .caption = Format(Tr("Processing date: %s"), DisplayTime(m.time)), .span = 3});
            source.children.push_back({.kind = Kind::Line,
                                       .caption = Format(Tr("Internal ID: %d"), static_cast<long long>(job.ID())),
                                       .span = 3});
        }
        if (!source.children.empty())
            for (const auto& [m, text] :
                 job.FilteredMsgs(TMsgType::SWEvent(TJobType::jtSWEvent, Type(TSWMessageType::smtMetaData))))
                source.children.push_back({.kind = Kind::Line, .caption = std::string(text), .span = 3});
        std::set<TGPID> seen;
        AddActions(Header(rows, Tr("Actions"), 1).children, job, job.ID(), seen);
    }
    TDetailRow& protocol = Header(rows, Tr("Protocol"), 3);
    AddNode(protocol.children, job.Messages(),
            [&](std::vector<TDetailRow>& into, const TProtMsg& m, std::string_view t) {
                return AddJobMessages(into, job, m, t);
            });
}

TDetailRow* DetailsBuilder::AddMessageItem(std::vector<TDetailRow>& rows, const TJobItem& job, const TProtMsg& m,
                                           std::string_view text) {
    if (m.type.jobType == TJobType::jtOdetteJob)
        return AddOdetteEventItem(rows, job, m, text);
    return AddJobMessages(rows, job, m, text);
}

TDetailRow* DetailsBuilder::AddJobMessages(std::vector<TDetailRow>& rows, const TJobItem&, const TProtMsg& m,
                                           std::string_view text) {
    const std::string t(text);
    if (m.type.jobType == TJobType::jtOdetteJob) {
        if (t.empty())
            return nullptr;
        TDetailRow& row = NewMessageRow(rows, m, chain_);
        row.event = Tr("OdetteJob") + "\r\n" + t;
        return &row;
    }
    const int type = m.type.swType;
    if (type == Type(TSWMessageType::smtAction))
        return nullptr;
    if (type == Type(TSWMessageType::smtNewGPID) &&
        (StartsWithText(t, "EPSSENDJOB|") || StartsWithText(t, "JOB|") || StartsWithText(t, "SJOB|")))
        return nullptr;
    TDetailRow& row = NewMessageRow(rows, m, chain_);
    const auto messageType = static_cast<TSWMessageType>(type);
    row.colour = messageType == TSWMessageType::smtHint      ? Hint
                 : messageType == TSWMessageType::smtWarning ? Warning
                 : messageType == TSWMessageType::smtError   ? Error
                                                             : None;
    std::string prefix;
    if (c_.sysWatchInfo)
        prefix = "[" + smtToString(messageType) + "] " + m.Sender() + "\r\n";
    else if (row.colour != None)
        prefix = "[" + smtToString(messageType) + "] ";
    if (type == Type(TSWMessageType::smtNewLinkedGPID)) {
        row.expanded = true;
        TGPID linked = StringToGPIDDef(t, 0);
        const bool isSelected = linked == c_.selected;
        if (isSelected && !chain_.empty())
            linked = chain_.front();
        row.event = prefix + Format(Tr("Linked process ID %s"), GPIDToString(linked));
        if (!isSelected)
            if (const TJobItem* other = c_.jobs->GetJob(linked))
                AddLinkedJobMessages(row.children, *other);
        return &row;
    }
    row.event = prefix + t;
    return &row;
}

TDetailRow* DetailsBuilder::AddOdetteEventItem(std::vector<TDetailRow>& rows, const TJobItem& job, const TProtMsg& m,
                                               std::string_view text) {
    if (m.type.letter == 0)
        return nullptr;
    const std::string t(text);
    TDetailRow& row = NewMessageRow(rows, m, chain_);
    const TEventText shown = OdetteEventText(job, m.type.letter, t, m.Partner(), c_);
    row.event = shown.text;
    row.colour = shown.colour;
    if (m.type.letter == 'J') {
        row.expanded = true;
        const auto fields = SplitStrings(t, '|');
        row.event = Format(Tr("Job %s joined with Job %s"), row.id, fields.size() > 1 ? fields[1] : "");
        if (c_.selected > 0 && fields.size() > 1)
            if (const TJobItem* other = c_.jobs->GetJob(StrToInt64Def(fields[1], 0)))
                AddLinkedJobMessages(row.children, *other);
    }
    return &row;
}

void DetailsBuilder::AddLinkedJobMessages(std::vector<TDetailRow>& rows, const TJobItem& job) {
    if (job.JobType() != TJobType::jtOdetteJob && job.JobType() != TJobType::jtEPSSend)
        return;
    if (!walked_.insert(job.ID()).second)
        return; // a link back to a job already shown
    AddNode(rows, job.Messages(), [&](std::vector<TDetailRow>& into, const TProtMsg& m, std::string_view t) {
        return AddMessageItem(into, job, m, t);
    });
}

void DetailsBuilder::AddJobSummary(std::vector<TDetailRow>& rows, const TJobItem& job) {
    const auto& files = job.OdetteJob().files;
    if (job.ID() >= 0 && !files.empty()) {
        TDetailRow& header = Header(rows, Format(Tr("Transferred files: %d"), static_cast<int>(files.size())), 3);
        const bool acknowledged = IsAcknowledged(job.ChannelType());
        for (const TFileItem& file : files) {
            const bool incoming = file.direction == TFileDirection::fdIncoming;
            const bool failed = file.status == TFileStatus::fsError;
            TDetailRow item{.caption = Format(Tr("Local name: %s"), file.LocalName()),
                            .id = GPIDToString(file.gpid),
                            .image = incoming ? TDetailImage::Incoming : TDetailImage::Outgoing,
                            .span = 2,
                            .expanded = true};
            item.extra[0] = failed || (file.eerpSuccess && !*file.eerpSuccess) ? TDetailImage::Failed
                            : !acknowledged || file.eerpSuccess                ? TDetailImage::Done
                                                                               : TDetailImage::Warning;
            if (acknowledged && file.eerpSuccess)
                item.extra[1] = *file.eerpSuccess ? TDetailImage::EERP : TDetailImage::NERP;
            const auto line = [&](std::string text) {
                item.children.push_back({.kind = Kind::Line, .caption = std::move(text), .span = 3});
            };
            line(incoming ? (failed ? Tr("Incoming: Error") : Tr("Incoming: Success"))
                          : (failed ? Tr("Outgoing: Error") : Tr("Outgoing: Success")));
            line(Format(Tr("Virtual name: %s"), file.DisplayName()));
            line(Format(Tr("File size: %d Byte"), static_cast<long long>(file.size)));
            if (!file.SfidOrig().empty())
                line(Format(Tr("SFID originator: %s"), std::string(file.SfidOrig())));
            if (!file.SfidDest().empty())
                line(Format(Tr("SFID destination: %s"), std::string(file.SfidDest())));
            if (!file.Desc().empty())
                line(Format(Tr("Description: %s"), std::string(file.Desc())));
            if (acknowledged && file.direction != TFileDirection::fdUnknown) {
                TDetailRow receipt{.kind = Kind::Line, .span = 2};
                if (file.eerpSuccess) {
                    const char* text =
                        incoming ? (*file.eerpSuccess ? TrNoop("EERP sent: %s") : TrNoop("NERP sent: %s"))
                                 : (*file.eerpSuccess ? TrNoop("EERP received: %s") : TrNoop("NERP received: %s"));
                    receipt.caption = Format(Tr(text), DisplayTime(file.eerpDate));
                    receipt.link = file.eerpJob;
                } else {
                    receipt.caption = incoming ? Tr("EERP/NERP not yet sent") : Tr("EERP/NERP not yet received");
                }
                item.children.push_back(std::move(receipt));
            }
            header.children.push_back(std::move(item));
        }
    }
    TDetailRow& protocol = Header(rows, Tr("Protocol"), 3);
    walked_.erase(job.ID());
    AddLinkedJobMessages(protocol.children, job);
}

} // namespace

std::string DisplayTime(DateTime time) {
    return DateTimeToStrFmt(Tr("MM/DD/YYYY hh:mm:ss"), time);
}

std::string ActionText(std::string_view stored) {
    static constexpr std::pair<std::string_view, const char*> kLabels[] = {
        {"AutoExport", TrNoop("Automatic export")},
        {"AutoImport", TrNoop("Automatic import")},
        {"EERPRecieved", TrNoop("EERP received")},
        {"FileDelete", TrNoop("File deleted")},
        {"Print", TrNoop("Automatic printing")},
        {"PrintEDI", TrNoop("Printed by the user")},
        {"UserExport", TrNoop("Export by the user")},
        {"UserImport", TrNoop("Import by the user")},
        {"partner", TrNoop("Partner")},
        {"send", TrNoop("Sent")},
        {"virtualname", TrNoop("Virtual file name")}};
    static constexpr std::pair<std::string_view, const char*> kResults[] = {{"success", TrNoop("successful")},
                                                                            {"failure", TrNoop("failed")},
                                                                            {"aborted", TrNoop("aborted")},
                                                                            {"true", TrNoop("yes")},
                                                                            {"false", TrNoop("no")}};
    const std::size_t equals = stored.find('=');
    if (equals == std::string_view::npos)
        return std::string(stored);
    const std::string_view label = stored.substr(0, equals);
    const std::string_view result = stored.substr(equals + 1);
    const auto caption = std::ranges::find(kLabels, label, &std::pair<std::string_view, const char*>::first);
    if (caption == std::end(kLabels))
        return std::string(stored);
    std::string value(result);
    if (const auto word = std::ranges::find(kResults, result, &std::pair<std::string_view, const char*>::first);
        word != std::end(kResults))
        value = Tr(word->second);
    else if (label == "send" && result.size() == 12 && std::ranges::all_of(result, IsDigit)) {
        // a successful sending notes its moment as YYYYMMDDhhnn
        const auto part = [result](std::size_t at, std::size_t length) {
            return StrToIntDef(std::string(result.substr(at, length)), 0);
        };
        if (const auto moment = DateTime::TryFrom({part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2)}))
            value = DisplayTime(*moment);
    }
    return Tr(caption->second) + ": " + value;
}

TEventText OdetteEventText(const TJobItem& job, char letter, const std::string& text, const std::string& linePartner,
                           const TDetailContext& context) {
    const auto fields = SplitStrings(text, '|');
    switch (letter) {
    case 'A': return SessionStart(job, fields, context);
    case 'B': return {Tr("Session established")};
    case 'C': return Receipt(fields, letter);
    case 'D': return {Receipt(fields, letter).text, Error};
    case 'E':
    case 'I': return Message(fields, text);
    case 'J':
        return {Format(Tr("Job %s joined with Job %s"), GPIDToString(job.ID()), fields.size() > 1 ? fields[1] : "")};
    case 'L': return Listener(fields, text);
    case 'M':
    case 'N': return Receipt(fields, letter);
    case 'O': return TransferEnd(job, fields, true);
    case 'P': return TransferEnd(job, fields, false);
    case 'R': return TransferStart(job, fields, true, linePartner, context);
    case 'S': return TransferStart(job, fields, false, linePartner, context);
    case 'V':
    case 'W': return {Tr("End of session")};
    case 'Y':
    case 'Z': return {Tr("Connection closed")};
    default: return {Tr(text.c_str())};
    }
}

std::vector<TDetailRow> BuildJobDetails(const TJobItem& job, const TDetailContext& context) {
    std::vector<TDetailRow> rows;
    DetailsBuilder builder(context, job);
    if (job.JobType() == TJobType::jtOdetteJob)
        builder.AddJobSummary(rows, job);
    else
        builder.AddJobDetails(rows, job);
    return rows;
}

} // namespace qx5::analysis
