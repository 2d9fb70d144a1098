/*
 * Builds VDA structures as trees of TVDASet nodes, one for each line of a message's table.
 * StructureBuilder takes names and fields from the matching record of a "vda-records" entry, and
 * status and repetitions from the table line. A record whose fields do not fill the fixed size
 * exactly is refused. The finished tree becomes the model's root set and is written as a structure
 * file.
 */
#include "definitions/vda_sources.h"

#include "definitions/common_sources.h"
#include "edi/vda/vda_field.h"
#include "edi/vda/vda_model.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::definitions {
namespace {

class StructureBuilder {
public:
    StructureBuilder(TVDASetDataModel& model, const SourceLine& entry, const Compiler& compiler)
        : model_(model), records_(compiler.Find("vda-records", entry.Option("records"), entry)),
          isEnglish_(entry.OptionOr("language") == "en") {}

    /// Each line is a record type, a status and the most repetitions.
    void AddSets(TVDASet& parent, const SourceLine& table) {
        for (const SourceLine& line : table.children) {
            // Each use builds its own set, so one record can stand in several places with
            // different limits.
            TVDASet& set = Set(Listed(line));
            const NodeLimits occurs{StatusAt(line, 1), line.Word(2) == "*" ? kVdaUnbounded : line.Number(2)};
            // The limits apply to the record itself when no lines stand below it, and otherwise to
            // its whole subtree.
            set.limits[line.children.empty() ? Level::own : Level::subTree] = occurs;
            // Comes after the limits, because the default is the own constraint at this point: a
            // line without children and with 5 repetitions keeps 5, and run=2 makes it 2.
            set.limits.own.constr = line.ToNumber(line.OptionOr("run", std::to_string(set.limits.own.constr)));
            AddSets(set, line);
            parent.AddSubSet(set);
        }
    }

private:
    const SourceLine& Listed(const SourceLine& user) const {
        const auto found =
            std::ranges::find(records_.children, user.Word(0), [](const SourceLine& line) { return line.Word(0); });
        if (found == records_.children.end())
            user.Fail(Format("\"vda-records %s\" has no record %s", records_.Word(1), user.Word(0)));
        return *found;
    }

    /// The German name stands at `index`, and an English one may follow it.
    AnsiString Name(const SourceLine& line, std::size_t index) const {
        return ToAnsi(line.Word(isEnglish_ && line.words.size() > index + 1 ? index + 1 : index));
    }

    TVDASet& Set(const SourceLine& listed) {
        auto& set = model_.NewNode<TVDASet>();
        set.setNum = listed.Number(0);
        set.id = ToAnsi(listed.Word(0));
        set.name = Name(listed, 1);
        std::size_t width = 0;
        for (const SourceLine& line : listed.children) {
            TVDAField& field = Field(line);
            // AddField goes first, since the check reads the field's index, which counts from 0:
            // the third field has index 2 and must be numbered 3.
            if (!set.AddField(field) || line.Number(0) != field.index + 1)
                line.Fail("the field is out of sequence, or lies beyond the record");
            width += field.Width();
        }
        // The sum finds a field of the wrong length, which the sequence check alone could miss.
        if (width != kVdaRecordSize)
            listed.Fail(Format("the fields cover %d bytes, not 128", width));
        return set;
    }

    TVDAField& Field(const SourceLine& line) {
        auto& field = model_.NewNode<TVDAField>();
        const std::string& representation = line.Word(2);
        field.id = ToAnsi(line.Word(0));
        field.name = Name(line, 3);
        field.limits.own.status = StatusAt(line, 1);
        field.dataChars = representation.starts_with('n') ? TFieldDataChars::fdcNum : TFieldDataChars::fdcAlphaNum;
        // Takes what follows the last letter: "an10" gives 10.
        field.size = line.ToNumber(representation.substr(representation.find_last_of("an") + 1));
        field.typeInfo = TypeInfoOf(line);
        field.dictInfo = DictInfoOf(line);
        if (line.Has("default"))
            field.source = std::make_shared<TNodeSourceConstant>(ToAnsi(line.Option("default")));
        return field;
    }

    // codes= wins over sql=, and sql= over sqln=; with none of them the info stays empty.
    static TFieldDictInfo DictInfoOf(const SourceLine& line) {
        if (line.Has("codes"))
            return {"CD", "$DICT$\\VDASatz.cds", ToAnsi(line.Option("codes"))};
        if (line.Has("sql"))
            return {"SQL", "$DBASE$", ToAnsi(line.Option("sql"))};
        if (line.Has("sqln"))
            return {"SQLn", "$DBASE$", ToAnsi(line.Option("sqln"))};
        return {};
    }

    TVDASetDataModel& model_;
    const SourceLine& records_;
    const bool isEnglish_;
};

} // namespace

void CompileVdaMessage(const SourceLine& entry, const Compiler& compiler) {
    TDataMessage message(kClassVda);
    auto& model = dynamic_cast<TVDASetDataModel&>(message.DataModel());
    auto& root = model.NewNode<TVDASet>();
    // like= borrows the table of another message, while records=, language= and the file's options
    // still come from this entry. The table is found in the sources, so it does not matter which
    // of the two compiles first.
    const SourceLine& table = entry.Has("like") ? compiler.Find("vda-message", entry.Option("like"), entry) : entry;
    StructureBuilder(model, entry, compiler).AddSets(root, table);
    model.SetRootSet(root);
    WriteStructureFile(message, entry);
}

} // namespace qx5::definitions
