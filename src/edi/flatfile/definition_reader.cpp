/*
 * Parses the text of a flat file definition into frames and fields that are created in the given
 * model. A DefinitionReader turns tokens into objects: ReadStatement dispatches, ReadObject
 * collects the options, and open_ tracks the frames not yet closed. A text may name a parent,
 * which a nested reader first loads into the same Target; the subset then finds the parent's
 * objects by unique ID in byUID and changes them in place instead of linking new ones. Faults go
 * to SysWatch, either logged or raised.
 */
#include "edi/flatfile/definition_reader.h"

#include "common/oplog/sys_watch.h"
#include "edi/flatfile/definition_tokens.h"
#include "edi/model/definition_files.h"
#include "foundation/numbers.h"
#include "foundation/text.h"

#include <set>

namespace qx5 {
namespace {

/// The magic, the kind and the versions of a structure file.
constexpr std::size_t kFileSignatureSize = 9;
// Strings between the signature and the definition in a structure file, which ReadParent skips.
constexpr int kHeaderStringCount = 3;

/// What follows `prefix` in an option that starts with it.
std::optional<AnsiView> After(AnsiView option, AnsiView prefix) {
    // An option equal to the prefix gives an empty view and not nullopt, so a bare "C:" still
    // counts as given.
    return option.starts_with(prefix) ? std::optional(option.substr(prefix.size())) : std::nullopt;
}

// Text that is no number and negative numbers both become 0.
int CountOf(AnsiView number) {
    return std::max(StrToIntDef(number, 0), 0);
}

// A date type replaces the whole type info, while the others set only fieldType; digits read
// earlier therefore survive "F" but not "D". An unknown type leaves the info as it was.
void ReadType(AnsiView type, TFlatfileField& field) {
    using enum TFieldType;
    TFieldTypeInfo& info = field.typeInfo;
    if (type == "S")
        info.fieldType = ftString;
    else if (type == "I")
        info.fieldType = ftInteger;
    else if (type == "F")
        info.fieldType = ftFloat;
    else if (const auto format = After(type, "D"))
        info = {.fieldType = ftDateTime, .frmtStr = ToUtf8(WithoutQuotes(*format).substr(0, kTypeInfoMaxText))};
    field.dataChars = info.fieldType == ftInteger ? TFieldDataChars::fdcNum : TFieldDataChars::fdcAlphaNum;
}

/// The options that count wherever they stand. False for any other.
bool ReadFreeOption(AnsiView option, TFlatfileFrame& frame) {
    if (const auto length = After(option, "L:"))
        frame.fixedLength = CountOf(WithoutQuotes(*length));
    else if (option == "P")
        frame.startPosOne = true;
    else if (option == "X")
        frame.fixedFields = true;
    else
        return false;
    return true;
}

bool ReadFreeOption(AnsiView option, TFlatfileField& field) {
    const auto content = After(option, "C:");
    if (content)
        field.content = WithoutQuotes(*content);
    return content.has_value();
}

/// Whether the option is one of those that count only behind the name.
bool IsNamedOption(AnsiView option, bool ofField) {
    // The same prefix can differ in meaning: "D:" is the delimiter of a frame but the number of
    // decimals of a field.
    static const std::vector<AnsiView> kFrame = {"#", "S:", "E:", "D:", "FE:", "NS:"};
    static const std::vector<AnsiView> kField = {"X:", "D:", "I:", "T:", "NS:"};
    return option == "!" || option == "!!" || (ofField && option == "AR") ||
           std::ranges::any_of(ofField ? kField : kFrame, [&](AnsiView prefix) { return option.starts_with(prefix); });
}

/// False, and logged, when the option is faulty.
bool ReadNamedOption(AnsiView option, TFlatfileFrame& frame, int line) {
    static constexpr std::pair<AnsiView, AnsiString TFlatfileFrame::*> kSymbols[] = {
        {"S:", &TFlatfileFrame::startSymbol},
        {"E:", &TFlatfileFrame::endSymbol},
        {"D:", &TFlatfileFrame::delimiter},
        {"FE:", &TFlatfileFrame::fieldGroupEnd}};
    for (const auto& [prefix, symbol] : kSymbols)
        if (const auto value = After(option, prefix))
            frame.*symbol = WithoutQuotes(*value);
    if (const auto number = After(option, "#")) {
        // "#abc" is refused here, whereas "#-2" passes as a number and CountOf turns it into 0.
        if (!TryStrToInt(*number)) {
            SysWatch().ErrorFmt(TrEdi("Error reading frame repeatcount in line %d!"), line);
            return false;
        }
        frame.repeatCount = CountOf(*number);
    }
    return true;
}

bool ReadNamedOption(AnsiView option, TFlatfileField& field, int) {
    if (const auto columns = After(option, "X:")) {
        // "X:5,10" sets the start to 5 and the size to 10; "X:5" sets the size to 0.
        const std::size_t comma = columns->find(',');
        field.startIndex = CountOf(columns->substr(0, comma));
        field.size = comma == AnsiView::npos ? 0 : CountOf(columns->substr(comma + 1));
    } else if (const auto decimals = After(option, "D:")) {
        field.typeInfo.digits = CountOf(*decimals);
    } else if (const auto tag = After(option, "I:")) {
        field.tag = WithoutQuotes(*tag);
    } else if (const auto type = After(option, "T:")) {
        ReadType(*type, field);
    } else if (option == "AR") {
        field.alignment = TFieldAlignment::faRight;
    }
    return true;
}

/// What a subset and its parents are read into.
struct Target {
    OccurrenceModel& model;
    TFlatFile file;
    // Only a text that is no subset registers its objects here; subsets look them up.
    std::map<int, TFlatfileObject*> byUID;
    // Paths already loaded in this chain, kept to stop a circle of parents.
    std::set<Path> parents;
};

/// Reads one definition text.
class DefinitionReader {
public:
    DefinitionReader(ValueReader& block, Target& target)
        : target_(target), file_(target.file), tokens_(ReadDefinitionTokens(block)) {}

    // The parent is read first, so that characters set by the subset replace the parent's. CC, EC
    // and DC are each optional but tried once, in this order; in another order the check for FR
    // fails.
    void Read() {
        ReadParentReference();
        ReadCharacter("CC", file_.containerChar);
        ReadCharacter("EC", file_.escapeChar);
        ReadCharacter("DC", file_.decimalSep);
        if (Peek() != "FR")
            SysWatch().RaiseError(Format(TrEdi("FlatFile definition must begin with FR! (Found: \"%s\")"), Peek()));
        while (!AtEnd())
            ReadStatement(tokens_[next_++]);
        if (!open_.empty())
            SysWatch().RaiseError(TrEdi("FlatFile definition contains unclosed objects!"));
        // Called for its effect and not its result: Identify passes over an ID that equals
        // nextUID, so a number in use may still stand as the next one here.
        file_.TakeUID();
    }

private:
    bool AtEnd() const { return next_ == tokens_.size(); }
    AnsiView Peek() const { return AtEnd() ? AnsiView() : tokens_[next_].text; }

    void ReadParentReference() {
        const AnsiView token = Peek();
        // The size check keeps a lone "$" from matching as both ends.
        if (token.size() < 2 || token.front() != '$' || token.back() != '$')
            return;
        ++next_;
        const AnsiView name = token.substr(1, token.size() - 2);
        // "$BASE$" loads a parent; "$$" and "$!BASE$" do not, though what stands between the signs
        // is still stored as the parent's name.
        isSubset_ = !name.empty() && !name.starts_with('!');
        if (isSubset_)
            ReadParent(name);
        // Set after ReadParent, because the nested reader writes the same two members when the
        // parent has a reference of its own.
        file_.parentFileName = name;
        file_.isDependend = isSubset_;
    }

    void ReadParent(AnsiView name) {
        const Path path = StructurePath(ToUtf8(name));
        const std::string error = TrEdi("Error reading parent FlatFile definition!") + ' ';
        if (!FileExists(path))
            SysWatch().RaiseError(error + Format(TrEdi("\"%s\" not found!"), name));
        // The path of the first text is not in the set, so a circle of A and B that starts with A
        // is noticed when B comes up for the second time.
        if (!target_.parents.insert(path).second)
            SysWatch().RaiseError(error + Format(TrEdi("\"%s\" is its own parent!"), name));
        const auto contents = Definitions().Load(path);
        ValueReader block(*contents);
        block.Seek(kFileSignatureSize);
        for (int i = 0; i < kHeaderStringCount; ++i)
            block.ReadString();
        block.ReadRawInt32();
        DefinitionReader(block, target_).Read();
    }

    void ReadCharacter(AnsiView letters, char& character) {
        if (!Peek().starts_with(letters))
            return;
        // A token of exactly four characters supplies its last one; any other length is consumed
        // and leaves the character unchanged.
        if (Peek().size() == 4)
            character = Peek().back();
        ++next_;
    }

    void ReadStatement(const DefinitionToken& token) {
        // After the first frame FR counts only inside an open one, so a second root frame falls
        // through to the unknown tokens.
        if (token.text == "FR" && (frameCount_ == 0 || !open_.empty()))
            ReadFrame(token.line + 1);
        else if (token.text == "FLD")
            ReadField(token.line + 1);
        else if (!token.Is(")"))
            SysWatch().RaiseError(Format(TrEdi("Unknown token in line %d!"), token.line));
        else if (open_.empty())
            SysWatch().RaiseError(Format(TrEdi("Missing \"(\" for \")\" in line %d!"), token.line));
        else
            open_.pop_back();
    }

    // Indexes run through the whole text in order of appearance. In a subset no links are made;
    // the frame is still pushed onto open_, against which brackets and fields are checked.
    void ReadFrame(int line) {
        if (std::ssize(open_) >= ValueReader::kMaxDepth)
            SysWatch().RaiseError(Format(TrEdi("Frames are nested too deeply in line %d!"), line));
        TFlatfileFrame& frame = ReadObject<TFlatfileFrame>("(", line);
        frame.index = frameCount_++;
        fieldCount_ = 0;
        if (!isSubset_ && open_.empty())
            file_.root = &frame;
        else if (!isSubset_)
            open_.back()->AddChild(frame);
        open_.push_back(&frame);
    }

    void ReadField(int line) {
        if (open_.empty())
            return SysWatch().ErrorFmt(TrEdi("Only frames can contain fields! (Line %d)!"), line);
        TFlatfileField& field = ReadObject<TFlatfileField>(";", line);
        // One field before, one inside and one after a nested frame get the indexes 0, 0 and 1,
        // since the count restarts with the nested frame and runs on behind it.
        field.index = fieldCount_++;
        if (!isSubset_)
            open_.back()->AddField(field);
    }

    /// Reads the options up to `closer`. In a subset they go to the parent's object; until that is found, and when
    /// there is none, to a new object that is linked nowhere.
    template <typename Object>
    Object& ReadObject(AnsiView closer, int line) {
        Object* object = &target_.model.NewNode<Object>(target_.model.Store());
        const bool isField = object->isField;
        int plainCount = 0;
        // How many plain tokens make up the name: the unique ID alone in a subset, otherwise the
        // unique ID and then `id`. The tokens 1F, HEAD, #3 give a frame the unique ID 31, the id
        // HEAD and the repeat count 3; in a subset 1F, #3 changes the count of the parent's frame
        // 31.
        const int named = isSubset_ ? 1 : 2;
        while (!AtEnd()) {
            const DefinitionToken& token = tokens_[next_++];
            const AnsiView option = token.text;
            if (token.Is(closer))
                return *object;
            // Tested before the plain tokens, so a bare P or X in a frame is an option wherever it
            // stands and cannot serve as an id.
            if (ReadFreeOption(option, *object))
                continue;
            if (IsNamedOption(option, isField)) {
                // A named option ahead of the complete name is skipped without a message. After a
                // faulty one the early return leaves the remaining tokens to ReadStatement.
                if (plainCount == named && !ReadSharedOption(option, *object) &&
                    !ReadNamedOption(option, *object, line))
                    return *object;
            } else if (++plainCount > named) {
                SysWatch().ErrorFmt(isField ? TrEdi("Unknown field option in line %d!")
                                            : TrEdi("Unknown frame option in line %d!"),
                                    line);
                return *object;
            } else if (plainCount == 1) {
                object = &Identify(option, *object);
            } else {
                object->id = option;
            }
        }
        SysWatch().ErrorFmt(isField ? TrEdi("Missing \";\" for field in line %d!")
                                    : TrEdi("Missing \"(\" for frame in line %d!"),
                            line);
        return *object;
    }

    template <typename Object>
    Object& Identify(AnsiView hexadecimal, Object& fresh) {
        // The "$" makes the number hexadecimal: "1F" becomes "$1F" and so 31. Unreadable text
        // gives -1, for which no object is registered.
        const int uid = StrToIntDef('$' + AnsiString(hexadecimal), -1);
        if (isSubset_) {
            // An unknown ID and one that belongs to the other kind of object both give null here
            // and end in the warning; the options then go to the unlinked object.
            if (auto* found = dynamic_cast<Object*>(target_.byUID[uid]))
                return *found;
            SysWatch().Warning(
                Format(TrEdi("UID matching error: \"%s\" not found in parent definition!"), hexadecimal));
        } else if (uid >= 0) {
            fresh.uniqueID = uid;
            // If an ID is repeated, the later object replaces the earlier one for lookups by a
            // subset.
            target_.byUID[uid] = &fresh;
            if (file_.nextUID < uid) {
                file_.nextUID = uid;
                file_.TakeUID();
            }
        }
        return fresh;
    }

    bool ReadSharedOption(AnsiView option, TFlatfileObject& object) const {
        if (const auto rule = After(option, "NS:")) {
            object.source = ReadAndCreateNodeSource(*rule, target_.model.GetUsedContentVersion());
            return true;
        }
        // "!" makes the object mandatory in the current limits, "!!" in the original ones as well.
        if (option == "!!")
            object.origLimits.own.status = TNodeStatus::stMandatory;
        if (option.starts_with('!'))
            object.limits.own.status = TNodeStatus::stMandatory;
        return option.starts_with('!');
    }

    Target& target_;
    TFlatFile& file_;
    const std::vector<DefinitionToken> tokens_;
    std::size_t next_ = 0;
    bool isSubset_ = false;
    std::vector<TFlatfileFrame*> open_;
    int frameCount_ = 0;
    int fieldCount_ = 0; ///< since the last frame began
};

} // namespace

TFlatFile ReadFlatFileDefinition(ValueReader& block, OccurrenceModel& model) {
    const auto operation = SysWatch().BeginOperation("FFLOAD");
    // One Target serves the whole chain of parents. The returned file points to a root frame
    // created in `model`, so it depends on that model staying alive.
    Target target{model};
    DefinitionReader(block, target).Read();
    return target.file;
}

} // namespace qx5
