#pragma once

#include "edi/model/generic_xml/data_model_to_xml.h"

#include <unordered_set>

namespace qx5 {

/// Writes a message in the generic XML form while a reader matches its occurrences, byte for byte as
/// `XmlDocument::Save` with indentation writes the tree of `TDataModel2XML::Data2XML`: an element of a node with
/// children stays open until an occurrence outside it comes, a segment's element is written whole as soon as it is
/// complete. So a reader may drop each occurrence once it is written, and memory does not grow with the message.
class GenericXmlStreamWriter {
public:
    /// `followsOccurrences`: an open element stands for the occurrence that was current when it was opened, and a
    /// later occurrence of its node, however it began, closes it. Otherwise only `Opened` begins another.
    GenericXmlStreamWriter(IDataModel& model, const TMsgInfos& info, Sink& sink, bool followsOccurrences);
    ~GenericXmlStreamWriter();

    /// An occurrence of a node with children has begun, with its own fields read: its element is opened with them.
    /// Ancestors of it that have no open element get theirs.
    void Opened(Node& node);
    /// The occurrences of a node without children, from `first` up to its current one, are complete.
    void Stored(Node& node, int first);
    /// Its current occurrence is complete.
    void Stored(Node& node) { Stored(node, model_.GetNodeDataIndex(&node, Level::subTree)); }
    /// Closes every element, and writes what is left.
    void End();

private:
    struct Open {
        Node* node;
        std::string name;
        int occurrence;
        bool hasContent; ///< its start tag has been closed by content
    };
    class IndentedText;

    /// Makes the open elements those of `parent` and its ancestors in their current occurrences.
    void OpenPath(Node* parent);
    void OpenElement(Node& node);
    void CloseElement();
    bool IsOpenAsCurrent(const Open& open, Node* node);
    void WriteSegment(Node& node);
    void BeginChild();
    void Flush();

    IDataModel& model_;
    GenericXmlExporter exporter_;
    Sink& sink_;
    bool followsOccurrences_;
    std::string pending_;
    std::vector<Open> open_;
    std::unordered_set<std::string> checkedNames_;
};

} // namespace qx5
