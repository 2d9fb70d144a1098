/*
 * Walks the structure depth first and builds the whole interchange in text_, which goes to the
 * sink only once it is complete. AddNode picks the method for each kind of node, and envelopes
 * wrap their body between a header and a trailer. Segments are written by appending their
 * positions and then cutting back to the last one needed. The counters are shared by all levels,
 * so their resets must come before the header of the envelope they count for.
 */
#include "edi/edifact/edi_writer.h"

#include "common/oplog/sys_watch.h"
#include "platform/format_settings.h"

#include <utility>

namespace qx5 {
namespace {

void SetByID(const TEdiElement& segment, AnsiView elementID, AnsiView value) {
    if (TEdiElement* element = segment.GetElementByID(elementID))
        element->SetValue(value);
}

} // namespace

TEdiWriter::TEdiWriter(std::string_view frameVer, bool useUNA)
    : dividers_(EdiDividers::OfFrame(frameVer)), useUNA_(useUNA), decimalSeparator_(Formats().decimalSeparator) {}

bool TEdiWriter::WriteToStream(TEdiElement& frame, Sink& stream) {
    try {
        text_.clear();
        // OfFrame leaves the release character set, so it can be dereferenced here and in
        // AddField. An unused repetition separator shows as a blank: "UNA:+.? '".
        if (useUNA_)
            text_.append("UNA").append({dividers_.component, dividers_.element, dividers_.decimalMark,
                                        *dividers_.release, dividers_.repetition.value_or(' '), dividers_.terminator});
        AddNode(frame);
        stream.Write(AsBytes(text_));
        return true;
    } catch (const std::exception& error) {
        SysWatch().Error(TrEdi("Error writing file"), 0, std::string(error.what()));
        return false;
    }
}

void TEdiWriter::AddNode(TEdiElement& node) {
    for (int i = 0; i < node.Count(); ++i) {
        node.SetDataPointer(i);
        switch (node.Kind()) {
        case EdiKind::frame: AddInterchange(node); break;
        case EdiKind::msgGroup: AddMsgGroup(node); break;
        case EdiKind::message: AddMessage(node); break;
        case EdiKind::segGroup: AddBody(node); break;
        default: AddSegment(node);
        }
    }
}

void TEdiWriter::AddBody(TEdiElement& group) {
    if (!group.GetIsEmpty())
        for (Node* child : group.children)
            AddNode(TEdiElement::Of(child));
}

void TEdiWriter::AddInterchange(TEdiElement& frame) {
    msgCount_ = 0;
    AddHeader(frame);
    AddBody(frame);
    AddFooter(frame, "0036", msgCount_, "0020");
}

void TEdiWriter::AddMsgGroup(TEdiElement& group) {
    if (!group.GroupUsed())
        return AddBody(group);
    // The count outside is set aside while the group counts its messages. A second group of 3
    // messages finds 1, counts from 0 to 3, writes 3 in its trailer and leaves 2.
    const int countOutside = std::exchange(msgCount_, 0);
    AddHeader(group);
    AddBody(group);
    AddFooter(group, "0060", std::exchange(msgCount_, countOutside + 1), "0048");
}

void TEdiWriter::AddMessage(TEdiElement& message) {
    ++msgCount_;
    segmentCount_ = 0;
    AddHeader(message);
    AddBody(message);
    // The trailer counts itself but is not yet written, hence the 1: a header, one segment and the
    // trailer give 2 + 1 = 3.
    AddFooter(message, "0074", segmentCount_ + 1, "0062");
}

void TEdiWriter::AddHeader(TEdiElement& envelope) {
    const std::size_t start = text_.size();
    const bool isOptional = !envelope.IsMandatory() || !TEdiElement::Of(envelope.parent).IsMandatory();
    // BeginSegment stands first so that it runs in every case; the tag and elements it appended
    // are cut off again when the header is not kept.
    if ((BeginSegment(envelope) || !isOptional) && (envelope.IsMandatory() || !envelope.GetIsEmpty()))
        EndSegment();
    else
        text_.resize(start);
}

void TEdiWriter::AddFooter(TEdiElement& envelope, AnsiView countID, int count, AnsiView referenceID) {
    TEdiElement& footer = envelope.Footer();
    SetByID(footer, countID, AsAnsi(std::to_string(count)));
    SetByID(footer, referenceID, envelope.ValueByID(referenceID));
    AddNode(footer);
}

void TEdiWriter::AddSegment(TEdiElement& segment) {
    if (!segment.IsMandatory() && segment.GetIsEmpty())
        return;
    // No element is left, so the separator after the tag goes too: "UNS+" becomes "UNS'".
    if (!BeginSegment(segment))
        text_.pop_back();
    EndSegment();
}

bool TEdiWriter::BeginSegment(const TEdiElement& segment) {
    text_.append(segment.id).push_back(dividers_.element);
    const std::size_t start = text_.size();
    AddPositions(segment, dividers_.element);
    return text_.size() > start;
}

void TEdiWriter::EndSegment() {
    text_ += dividers_.terminator;
    ++segmentCount_;
}

bool TEdiWriter::AddPositions(const TEdiElement& holder, char separator) {
    // Positions A, empty, C, empty first give "A++C++"; the needed length was last set after the
    // C, so "A++C" remains.
    std::size_t neededLength = text_.size();
    bool isNeeded = false;
    for (TEdiElement* element : holder.Positions()) {
        if (element->IsUsed() && (element->isField ? AddField(*element) : AddDataGroup(*element))) {
            neededLength = text_.size();
            isNeeded = true;
        }
        text_ += separator;
    }
    text_.resize(neededLength);
    return isNeeded;
}

bool TEdiWriter::AddDataGroup(TEdiElement& composite) {
    bool isNeeded = composite.IsMandatory();
    for (int i = 0; i < composite.Count(); ++i) {
        composite.SetDataPointer(i);
        if (composite.GetIsEmpty())
            continue;
        if (i > 0)
            text_ += dividers_.repetition.value_or(' ');
        // The operator |= evaluates its right side even when isNeeded is already true, so each
        // filled occurrence is written.
        isNeeded |= AddPositions(composite, dividers_.component);
    }
    return isNeeded;
}

bool TEdiWriter::AddField(const TEdiElement& field) {
    const AnsiView value = field.GetValue();
    for (const char c : value) {
        if (c == dividers_.release || dividers_.EndsValue(c))
            text_ += *dividers_.release;
        // Only numeric fields have the operator's separator swapped: with ',' there and '.' as the
        // mark, "12,5" becomes "12.5".
        text_ += c == decimalSeparator_ && field.dataChars == TFieldDataChars::fdcNum ? dividers_.decimalMark : c;
    }
    return !value.empty() || field.IsMandatory();
}

} // namespace qx5
