/*
 * Builds X12 message structures by walking an envelope table that has a place for the message's
 * own table. MessageBuilder adds groups and segments to the model in table order and fills each
 * segment with the fields of its "x12-segments" definition. The release names both the segments
 * and the envelope, and the result goes out as a structure file.
 */
#include "definitions/x12_sources.h"

#include "definitions/common_sources.h"
#include "edi/x12/x12_model.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::definitions {
namespace {

TX12FieldTypes FieldTypeOf(const SourceLine& line) {
    using enum TX12FieldTypes;
    // Static, so the map is built once, at the first call.
    static const std::map<std::string, TX12FieldTypes> kTypes = {{"AN", x12alpha}, {"N", x12num},    {"DT", x12Date},
                                                                 {"TM", x12Time},  {"ID", x12Coded}, {"R", x12Real}};
    const auto found = kTypes.find(line.Word(1));
    if (found == kTypes.end())
        line.Fail(Format("there is no type \"%s\"", line.Word(1)));
    return found->second;
}

class MessageBuilder {
public:
    MessageBuilder(TDataModel_ASCX12& model, const SourceLine& segments, const SourceLine& body)
        : model_(model), segments_(segments), body_(body) {}

    void AddTable(const SourceLine& table, TX12Object& parent) {
        for (const SourceLine& line : table.children) {
            // The body joins the same parent, between its neighbours: an envelope of ST, body and
            // SE gives ST, the message's lines, SE.
            if (line.Word(0) == "body") {
                AddTable(body_, parent);
                continue;
            }
            // Lines below make a group, which has its name as fourth word; a segment gets its name
            // and fields from its definition.
            const bool isGroup = !line.children.empty();
            TX12Object& node =
                model_.AddNode(parent, isGroup ? X12Kind::group : X12Kind::segment, ToAnsi(line.Word(0)));
            node.limits.own.status = StatusAt(line, 1);
            node.repeatCount = line.Number(2);
            if (isGroup) {
                node.name = ToAnsi(line.Word(3));
                AddTable(line, node);
            } else {
                AddFields(SegmentOf(line), node);
            }
        }
    }

private:
    // A missing tag fails at the table line that uses it, which is where the reader has to look.
    const SourceLine& SegmentOf(const SourceLine& user) const {
        const auto hasTag = [&](const SourceLine& segment) { return segment.Word(0) == user.Word(0); };
        const auto found = std::ranges::find_if(segments_.children, hasTag);
        if (found == segments_.children.end())
            user.Fail(Format("there is no segment \"%s\"", user.Word(0)));
        return *found;
    }

    void AddFields(const SourceLine& definition, TX12Object& segment) {
        segment.name = ToAnsi(definition.Word(1));
        for (const SourceLine& line : definition.children) {
            // The number is taken before AddNode adds the field: with two fields present in BEG,
            // the next is BEG03.
            const AnsiString id = FormatAnsi("%s%02d", segment.id, segment.fields.size() + 1);
            TX12Object& field = model_.AddNode(segment, X12Kind::field, id);
            field.limits.own.status = StatusAt(line, 0);
            field.SetFieldType(FieldTypeOf(line));
            field.minLength = line.Number(2);
            field.size = line.Number(3);
            field.name = ToAnsi(line.Word(4));
        }
    }

    TDataModel_ASCX12& model_;
    const SourceLine& segments_;
    const SourceLine& body_;
};

} // namespace

void CompileX12Message(const SourceLine& entry, const Compiler& compiler) {
    const std::string& release = entry.Option("release");
    TDataMessage message(kClassAscX12);
    // The cast is unchecked and relies on kClassAscX12 giving a message with this model.
    auto& model = static_cast<TDataModel_ASCX12&>(message.DataModel());
    MessageBuilder(model, compiler.Find("x12-segments", release, entry), entry)
        .AddTable(compiler.Find("x12-envelope", release, entry), model.Message());
    WriteStructureFile(message, entry);
}

} // namespace qx5::definitions
