/*
 * Writes a definition as a list of lines: the parent reference, the special characters, then the
 * frame tree from the root. A full definition and a subset take the same path and differ in what
 * Describe gives for an object. A full one has ID, name and options, and missing IDs are drawn
 * from the file, which is thereby changed. A subset has only the ID, the marks and the rule, so
 * its objects need their IDs beforehand.
 */
#include "edi/flatfile/definition_writer.h"

#include "common/oplog/sys_watch.h"
#include "edi/flatfile/definition_tokens.h"
#include "edi/model/definition_files.h"

namespace qx5 {
namespace {

AnsiString ValueOption(AnsiView prefix, AnsiView value) {
    // Quoted twice: the inner quotes enclose the value, and QuoteToken escapes them so that the
    // whole option is read as one token. A delimiter of ; becomes "D:\";\"".
    return value.empty() ? AnsiString() : ' ' + QuoteToken(FormatAnsi("%s\"%s\"", prefix, value));
}

AnsiString RuleOption(const TFlatfileObject& object) {
    if (!object.source || object.source->GetSourceType() == TNodeSourceType::nsUndef)
        return {};
    return ' ' + QuoteToken("NS:" + WriteNodeSource(object.source.get()));
}

AnsiString TypeOption(const TFieldTypeInfo& info) {
    switch (info.fieldType) {
    case TFieldType::ftInteger: return " T:I";
    case TFieldType::ftFloat: return " T:F";
    case TFieldType::ftDateTime: return ' ' + QuoteToken(FormatAnsi("T:D\"%s\"", info.frmtStr));
    default: return " T:S";
    }
}

AnsiString Options(const TFlatfileFrame& frame) {
    AnsiString text = FormatAnsi(" #%d%s", frame.repeatCount, frame.IsMandatory() ? " !" : "") +
                      ValueOption("S:", frame.startSymbol) + ValueOption("E:", frame.endSymbol) +
                      ValueOption("D:", frame.delimiter) + ValueOption("FE:", frame.fieldGroupEnd) + RuleOption(frame);
    if (frame.fixedFields)
        text += " X";
    if (frame.fixedLength > 0)
        text += FormatAnsi(" L:%d", frame.fixedLength);
    if (frame.startPosOne && !frame.startSymbol.empty())
        text += " P";
    return text;
}

AnsiString Options(const TFlatfileField& field) {
    AnsiString text = ValueOption("I:", field.tag) + (field.IsMandatory() ? " !" : "") + TypeOption(field.typeInfo) +
                      ValueOption("C:", field.content) + RuleOption(field);
    // One of the two numbers is enough to write both: a length of 35 without a column gives
    // X:0,35.
    if (field.startIndex != 0 || field.size != 0)
        text += FormatAnsi(" X:%d,%d", field.startIndex, field.size);
    if (field.alignment == TFieldAlignment::faRight)
        text += " AR";
    if (field.typeInfo.digits > 0)
        text += FormatAnsi(" D:%d", field.typeInfo.digits);
    return text;
}

class DefinitionWriter {
public:
    DefinitionWriter(TFlatFile& file, ValueWriter& block, bool asSubset)
        : file_(file), block_(block), asSubset_(asSubset) {}

    void Write(AnsiView parentReference) {
        block_.WriteListBegin();
        block_.WriteString(QuoteToken(FormatAnsi("$%s$", parentReference)));
        WriteCharacter("CC=", file_.containerChar);
        WriteCharacter("EC=", file_.escapeChar);
        WriteCharacter("DC=", file_.decimalSep);
        WriteFrame(*file_.root, {});
        block_.WriteListEnd();
    }

private:
    void WriteCharacter(AnsiView prefix, char character) {
        const AnsiString token = AnsiString(prefix) + character;
        // Only a character that ends a word needs quotes here. A container character of " stays
        // bare as CC=", since the reader heeds a quote only at the front of a token.
        const bool endsWord = AnsiView(" \t();").find(character) != AnsiView::npos;
        if (character)
            block_.WriteString(endsWord ? QuoteToken(token) : token);
    }

    void WriteFrame(TFlatfileFrame& frame, const AnsiString& indent) {
        block_.WriteString(indent + "FR " + Describe(frame) + " (");
        // Fields come before sub-frames, and missing IDs are given in this same order, as each
        // line is made.
        for (std::size_t i = 0; i < frame.fields.size(); ++i)
            block_.WriteString(indent + "  FLD " + Describe(frame.Field(i)) + ';');
        for (std::size_t i = 0; i < frame.children.size(); ++i)
            WriteFrame(frame.SubFrame(i), indent + "  ");
        block_.WriteString(indent + ')');
    }

    template <typename Object>
    AnsiString Describe(Object& object) {
        if (asSubset_)
            return DescribeChanges(object);
        // An ID once given is kept, because subsets name the object by it. It is written with at
        // least four hex digits: 26 gives 001A.
        if (object.uniqueID < 0)
            object.uniqueID = file_.TakeUID();
        return FormatAnsi("%04X ", object.uniqueID) + QuoteToken(object.id) + Options(object);
    }

    static AnsiString DescribeChanges(const TFlatfileObject& object) {
        // Two marks mean that the object was mandatory in origLimits already, one mark that it is
        // so only now.
        const bool wasMandatory = object.origLimits.own.status == TNodeStatus::stMandatory;
        const AnsiString marks = !object.IsMandatory() ? "" : wasMandatory ? " !!" : " !";
        if (object.uniqueID >= 0)
            return FormatAnsi("%04X", object.uniqueID) + marks + RuleOption(object);
        // No ID is drawn here, as a new number would match nothing in the parent.
        SysWatch().ErrorFmt(TrEdi("Matching failed: \"%s\" does not exist in parent definition!"), object.id);
        return marks;
    }

    TFlatFile& file_;
    ValueWriter& block_;
    const bool asSubset_;
};

} // namespace

void WriteFlatFileDefinition(TFlatFile& file, ValueWriter& block) {
    const auto operation = SysWatch().BeginOperation("FFSAVE");
    const AnsiString& parent = file.parentFileName;
    // The "!" says that the parent is only named, since the full content is written here. It is
    // not put twice, and an empty name gives $!$.
    DefinitionWriter(file, block, false).Write(parent.starts_with('!') ? parent : '!' + parent);
}

void WriteFlatFileSubset(TFlatFile& file, AnsiView parent, ValueWriter& block) {
    const auto operation = SysWatch().BeginOperation("FFSAVE");
    if (!FileExists(StructurePath(ToUtf8(parent))))
        SysWatch().ErrorFmt(TrEdi("Error opening parent definition \"%s\""), parent);
    DefinitionWriter(file, block, true).Write(parent);
}

} // namespace qx5
