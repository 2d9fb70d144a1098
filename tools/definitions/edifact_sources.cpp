/*
 * Builds EDIFACT frames and messages as trees of TEdiElement nodes in a TEdifactDModel.
 * StructureBuilder makes the nodes through the model and takes segments, composites and fields
 * from an "edifact-segments" entry. The frame compiler nests the envelopes and writes the tree as
 * a frame dictionary. The message compiler reads a frame into its model first and then adds the
 * entry's segment table below the frame's message node.
 */
#include "definitions/edifact_sources.h"

#include "definitions/common_sources.h"
#include "edi/edifact/edifact_model.h"
#include "edi/edifact/element_record.h"
#include "foundation/numbers.h"
#include "platform/format.h"

#include <algorithm>
#include <utility>

namespace qx5::definitions {
namespace {

/// The constraint with which both the parser and a converter let a node occur any number of times.
constexpr int kAnyNumber = 0;
/// The directories count neither a sign nor a decimal mark to a number's length, but a field's limit does.
constexpr int kSignAndMark = 2;

class StructureBuilder {
public:
    StructureBuilder(TEdifactDModel& model, const SourceLine& entry, const Compiler& compiler)
        : model_(model), entry_(entry), compiler_(compiler) {}

    TEdiElement& NewNode(EdiKind kind, const std::string& id, const std::string& name, NodeLimits occurs) {
        TEdiElement& node = model_.NewElement(kind);
        node.id = ToAnsi(id);
        node.name = ToAnsi(name);
        node.Occurs() = occurs;
        // The copy follows the assignment to Occurs(), as a copy made before would miss what that
        // changes.
        node.origLimits = node.limits;
        return node;
    }

    // The envelope node is itself the header segment, with the header's fields as its elements;
    // the trailer hangs on it as the footer.
    TEdiElement& Envelope(EdiKind kind, const std::string& header, const std::string& trailer) {
        TEdiElement& envelope = Segment(kind, Listed(header, entry_), {.constr = kAnyNumber});
        envelope.SetFooter(Segment(EdiKind::segment, Listed(trailer, entry_), {}));
        return envelope;
    }

    /// Each line is a tag, or "SG" and a group's number, a status and the most repetitions.
    void AddBody(TEdiElement& parent, const SourceLine& table) {
        for (const SourceLine& line : table.children) {
            const std::string& tag = line.Word(0);
            const NodeLimits occurs{StatusAt(line, 1), line.Number(2)};
            // The number check keeps real tags apart: "SG12" becomes a group with its indented
            // lines below it, while "SGP" leaves "P", which is no number, and is looked up as a
            // segment.
            if (tag.starts_with("SG") && IsValidIntStr(tag.substr(2))) {
                const std::string id = "Segment group " + tag.substr(2);
                TEdiElement& group = NewNode(EdiKind::segGroup, id, id, occurs);
                AddBody(group, line);
                parent.AddChild(group);
            } else {
                parent.AddChild(Segment(EdiKind::segment, Listed(tag, line), occurs));
            }
        }
    }

private:
    // segments= takes precedence over release= as the directory. An unknown directory fails at the
    // entry, a missing tag at the line or entry that asks for it.
    const SourceLine& Listed(const std::string& tag, const SourceLine& user) const {
        const std::string directory = entry_.OptionOr("segments", entry_.OptionOr("release"));
        const auto& segments = compiler_.Find("edifact-segments", directory, entry_).children;
        const auto found = std::ranges::find(segments, tag, [](const SourceLine& line) { return line.Word(0); });
        if (found == segments.end())
            user.Fail(Format("\"edifact-segments %s\" has no segment %s", directory, tag));
        return *found;
    }

    TEdiElement& Segment(EdiKind kind, const SourceLine& listed, NodeLimits occurs) {
        TEdiElement& segment = NewNode(kind, listed.Word(0), listed.Word(1), occurs);
        // A listed line with lines below it is a composite; one without is a single field.
        for (const SourceLine& line : listed.children)
            segment.AddElement(line.children.empty() ? Field(line) : Composite(line));
        return segment;
    }

    TEdiElement& Composite(const SourceLine& line) {
        const NodeLimits occurs{StatusAt(line, 1), line.ToNumber(line.OptionOr("repeat", "1"))};
        TEdiElement& composite = NewNode(EdiKind::composite, line.Word(0), line.Word(2), occurs);
        for (const SourceLine& component : line.children)
            composite.AddElement(Field(component));
        return composite;
    }

    /// The representation is that of the directories: "an..35" is a maximum, "n6" an exact length.
    TEdiElement& Field(const SourceLine& line) {
        TEdiElement& field = NewNode(EdiKind::dataElement, line.Word(0), line.Word(3), {StatusAt(line, 1)});
        const std::string& representation = line.Word(2);
        // Takes what follows the last "a", "n" or ".": "an..35" gives 35 and "n6" gives 6.
        const int length = line.ToNumber(representation.substr(representation.find_last_of("an.") + 1));
        // Set before the size, which depends on the field type.
        field.typeInfo = TypeInfoOf(line);
        field.dataChars = representation.starts_with('n') ? TFieldDataChars::fdcNum : TFieldDataChars::fdcAlphaNum;
        // A negative size marks an exact length: "n6" gives -6. "n..15" gives 15, or 17 with
        // type=float.
        if (representation.find("..") == std::string::npos)
            field.size = -length;
        else
            field.size = field.typeInfo.fieldType == TFieldType::ftFloat ? length + kSignAndMark : length;
        return field;
    }

    TEdifactDModel& model_;
    const SourceLine& entry_;
    const Compiler& compiler_;
};

} // namespace

void CompileEdifactFrame(const SourceLine& entry, const Compiler& compiler) {
    TEdifactDModel model;
    StructureBuilder builder(model, entry, compiler);
    TEdiElement& root = builder.NewNode(EdiKind::segGroup, "ROOT", "Root-Element", {.constr = -1});
    root.description = "internal only";
    TEdiElement* parent = &root;
    // Puts the envelope below the current parent and makes it the parent of the next. With
    // groups=yes this gives UNB over UNG over UNH, otherwise UNB directly over UNH.
    const auto nest = [&](TEdiElement& envelope) { std::exchange(parent, &envelope)->AddChild(envelope); };
    nest(builder.Envelope(EdiKind::frame, "UNB", "UNZ"));
    if (entry.OptionOr("groups") == "yes")
        nest(builder.Envelope(EdiKind::msgGroup, "UNG", "UNE"));
    nest(builder.Envelope(EdiKind::message, "UNH", "UNT"));

    ValueWriter writer;
    writer.WriteInteger(kEdifactBlockVersion);
    WriteElementRecord(writer, root);
    WriteDefinitionFile(FrameDictionaryPath(entry.Word(1)), writer.Data());
}

void CompileEdifactMessage(const SourceLine& entry, const Compiler& compiler) {
    TDataMessage message(kClassEdifact);
    // A model of another type throws here, and CompileEntry reports it at the entry.
    auto& model = dynamic_cast<TEdifactDModel&>(message.DataModel());
    model.SetMsgRelease(ToAnsi(entry.Option("release")));
    // The frame must be read before the body is added, because the body goes below the frame's
    // MessageDef(). Frame entries compile before message entries.
    model.ReadEdiFrame(kDefaultFrameVer);
    StructureBuilder(model, entry, compiler).AddBody(model.StructFrame().MessageDef(), entry);
    WriteStructureFile(message, entry);
}

} // namespace qx5::definitions
