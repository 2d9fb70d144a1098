/*
 * Writes the generic XML form as text while the model is being filled. `Opened` starts an element
 * that stays open, `Stored` writes complete ones, and `End` closes everything. `open_` holds the
 * path from the root to the innermost open element, and each call first closes or opens elements
 * until that path fits the node's parents. Text gathers in `pending_` and goes to the sink in
 * large pieces.
 */
#include "edi/model/generic_xml/xml_stream_writer.h"

#include "edi/model/generic_xml/xml_names.h"
#include "platform/format.h"
#include "platform/xml/xml_text.h"

#include <algorithm>
#include <utility>

namespace qx5 {
namespace {

/// The output is gathered into larger writes: an element is a few dozen bytes.
constexpr std::size_t kFlushAt = 256 * 1024;
/// As deep as the library indents at most.
constexpr std::size_t kDeepest = 60;

void NewLine(std::string& out, std::size_t depth) {
    out += "\r\n";
    out.append(std::min(depth, kDeepest), '\t');
}

} // namespace

/// The elements of a segment's content as `XmlDocument::Save` with indentation writes them `level` deep, put straight
/// into text: an element without content closes itself, one with text keeps it on its line, one with elements gives
/// each a line. The outermost element may be left open for what follows it.
class GenericXmlStreamWriter::IndentedText final : public GenericXmlOutput {
public:
    /// `checked` holds the names already found good.
    IndentedText(std::string& out, std::size_t level, std::unordered_set<std::string>& checked)
        : out_(out), level_(level), checked_(checked) {}

    // Keeps a pointer to the name, which must live until `Close`; names from the exporter's cache
    // do.
    void Open(const std::string& name) override {
        Begin(name);
        open_.push_back({&name, false});
    }
    void Close() override {
        const Element element = open_.back();
        open_.pop_back();
        // Without content the start tag still lacks its ">", so closing it here completes the
        // element.
        if (!element.hasContent) {
            out_ += "/>";
            return;
        }
        // The element is already popped, so the size is its own depth.
        NewLine(out_, level_ + open_.size());
        out_ += "</";
        out_ += *element.name;
        out_ += '>';
    }
    void Text(const std::string& name, std::string_view text) override {
        if (text.empty())
            return Empty(name);
        Begin(name);
        out_ += '>';
        AppendXmlContent(out_, text);
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    void Empty(const std::string& name) override {
        Begin(name);
        out_ += "/>";
    }

    /// Whether the outermost element, which stays open, has received content.
    bool LeaveOpen() const { return open_.front().hasContent; }

private:
    struct Element {
        const std::string* name;
        bool hasContent;
    };

    void Begin(const std::string& name) {
        // The set belongs to the writer and outlasts this object, so a name is checked once in the
        // whole output.
        if (checked_.insert(name).second)
            CheckXmlName(name);
        // An element with nothing open above it gets no line break here, because `BeginChild` has
        // already written it.
        if (!open_.empty()) {
            if (!open_.back().hasContent)
                out_ += '>';
            open_.back().hasContent = true;
            NewLine(out_, level_ + open_.size());
        }
        out_ += '<';
        out_ += name;
    }

    std::string& out_;
    std::size_t level_;
    std::vector<Element> open_;
    std::unordered_set<std::string>& checked_;
};

GenericXmlStreamWriter::GenericXmlStreamWriter(IDataModel& model, const TMsgInfos& info, Sink& sink,
                                               bool followsOccurrences)
    : model_(model), exporter_(model), sink_(sink), followsOccurrences_(followsOccurrences) {
    const std::string root = GenericXmlRootName(info);
    // The root's start tag stays unfinished too, until its first child or `End` completes it.
    pending_ = Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<%s xmlns=\"%s\"", root, GetNamespaceURI(info));
    open_.push_back({model.GetRootNode(), root, 0, false});
}

GenericXmlStreamWriter::~GenericXmlStreamWriter() = default;

// Making the path end at the parent closes an earlier occurrence of this node before the new one
// starts.
void GenericXmlStreamWriter::Opened(Node& node) {
    OpenPath(node.parent);
    OpenElement(node);
}

void GenericXmlStreamWriter::Stored(Node& node, int first) {
    // Tested before the path is touched, so a node without elements opens no parents.
    if (!exporter_.HasElements(node.parent, &node))
        return;
    OpenPath(node.parent);
    const int current = model_.GetNodeDataIndex(&node, Level::subTree);
    // With `first` 2 and the current index 4, occurrences 2 and 3 are written by moving the index,
    // which is then set back to 4 for the last one. The model's reader thus finds its position
    // unchanged.
    for (int occurrence = first; occurrence < current; ++occurrence) {
        model_.SetNodeDataIndex(&node, occurrence, Level::subTree);
        WriteSegment(node);
    }
    if (first < current)
        model_.SetNodeDataIndex(&node, current, Level::subTree);
    WriteSegment(node);
    if (pending_.size() >= kFlushAt)
        Flush();
}

// Leaves `open_` empty, so nothing may be written afterwards.
void GenericXmlStreamWriter::End() {
    while (open_.size() > 1)
        CloseElement();
    CloseElement();
    pending_ += "\r\n";
    Flush();
}

void GenericXmlStreamWriter::OpenPath(Node* parent) {
    std::vector<Node*> path;
    // Stops below the root node, which is open from the start; hence `path[i]` corresponds to
    // `open_[i + 1]`.
    for (Node* node = parent; node && node->parent; node = node->parent)
        path.push_back(node);
    std::ranges::reverse(path);
    std::size_t same = 0;
    // Keeps the shared beginning: with G1 and G2 open and the path G1, G3, `same` is 1, so G2 is
    // closed and G3 opened.
    while (same < path.size() && same + 1 < open_.size() && IsOpenAsCurrent(open_[same + 1], path[same]))
        ++same;
    while (open_.size() > same + 1)
        CloseElement();
    for (std::size_t i = same; i < path.size(); ++i)
        OpenElement(*path[i]);
}

bool GenericXmlStreamWriter::IsOpenAsCurrent(const Open& open, Node* node) {
    // When occurrences are followed, a new occurrence of the same node counts as another element,
    // so the old one is closed.
    return open.node == node &&
           (!followsOccurrences_ || open.occurrence == model_.GetNodeDataIndex(node, Level::subTree));
}

void GenericXmlStreamWriter::OpenElement(Node& node) {
    BeginChild();
    IndentedText element(pending_, open_.size(), checkedNames_);
    const std::string& name = exporter_.ChildName(node.parent, &node);
    element.Open(name);
    exporter_.WriteContent(&node, element);
    // The local writer ends without `Close`, so whether its start tag is complete must be carried
    // over; otherwise ">" would be missing or doubled.
    open_.push_back({&node, name, model_.GetNodeDataIndex(&node, Level::subTree), element.LeaveOpen()});
}

void GenericXmlStreamWriter::CloseElement() {
    const Open element = std::move(open_.back());
    open_.pop_back();
    if (!element.hasContent) {
        pending_ += "/>";
        return;
    }
    NewLine(pending_, open_.size());
    pending_ += "</" + element.name + ">";
}

void GenericXmlStreamWriter::WriteSegment(Node& node) {
    BeginChild();
    IndentedText element(pending_, open_.size(), checkedNames_);
    element.Open(exporter_.ChildName(node.parent, &node));
    exporter_.WriteContent(&node, element);
    element.Close();
}

/// A child element of the innermost open one begins on a line of its own.
void GenericXmlStreamWriter::BeginChild() {
    // The first child completes the parent's start tag; later ones find the mark set.
    if (!std::exchange(open_.back().hasContent, true))
        pending_ += '>';
    NewLine(pending_, open_.size());
}

void GenericXmlStreamWriter::Flush() {
    sink_.Write(pending_);
    pending_.clear();
}

} // namespace qx5
