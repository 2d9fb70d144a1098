#pragma once

#include "edi/model/model_params.h"
#include "edi/model/msg_infos.h"
#include "edi/model/node.h"
#include "platform/date_time.h"
#include "platform/stream.h"

#include <span>

namespace qx5 {

/// How `GetFieldDataAsStr` gives a value.
struct FieldTextOptions {
    bool trim = false;
    bool ignoreFieldType = false; ///< the stored text, not dates and numbers in the operator's formats
    /// Dates and times for other programs: ISO 8601 ("2026-12-29", "19:53:35") in place of the operator's formats,
    /// and `EConvertError` for a value that is no date or time, where a model knows a field as one.
    bool iso = false;
};

/// What became of a message that a model was to write in the generic XML form as it read it.
enum class StreamedXml {
    notStreamed, ///< the syntax cannot do it for this data: nothing was written
    written,
    refused, ///< the data is not of the syntax, or does not fit the structure; the output may hold a part
};

/// The structure of one kind of message, and the data of one such message, in any syntax.
///
/// Each node keeps a cursor on its current repetition, and a field's value is read and written in the current
/// repetitions of all that encloses it. Handles are used only with the model that gave them; a null handle gives
/// empty results. One thread uses a model at a time. Implementations start from `BasicDataModel`.
class IDataModel {
public:
    virtual ~IDataModel() = default;

    // The model as a whole.

    virtual void InitDataModel(int contentVer, const ModelParams& params) = 0;
    /// The files that the loaded structure depends on.
    virtual std::string GetDependencies() const = 0;
    virtual bool GetFieldsHaveShortNames() const = 0;
    virtual std::string GetMsgClassID() const = 0;
    virtual std::string GetMsgTypeID() = 0;
    virtual int GetRequiredStructVersion() const = 0;
    virtual int GetUsedStructVersion() const = 0;
    virtual int GetUsedContentVersion() const = 0;

    /// Reads and writes the model's block of a structure file; `TDataMessage` does the rest of the file.
    virtual void ReadStructure(ValueReader& block, const TMsgInfos& info, bool asSubType) = 0;
    virtual bool WriteStructure(ValueWriter& block, bool subSetInfo) = 0;
    virtual bool StructImportFromTxt(Stream& text, const TMsgInfos& info) = 0;

    /// Whether a status, constraint or mapping rule has changed since the structure was read or written.
    virtual bool Modified() const = 0;
    virtual void SetOnModified(std::function<void(IDataModel&)> onModified) = 0;

    /// Parses and writes message data in the model's syntax. What goes wrong is logged.
    virtual bool ReadData(Stream& stream) = 0;
    virtual bool WriteData(Stream& stream) = 0;

    // The structure.

    virtual Node* GetRootNode() = 0;
    /// The node of that name, in the form that `GetFieldname` gives, below `parentNode` or the root; null for none.
    virtual Node* GetNode(AnsiView nodeName, Node* parentNode = nullptr) = 0;
    virtual Node* GetNodeParent(Node* node) = 0;
    /// The groups, segments or records below the node.
    virtual std::span<Node* const> EnumChildNodes(Node* node) = 0;
    /// The node's fields. One that is no field by `GetNodeIsField` is a composite and has fields of its own.
    virtual std::span<Node* const> EnumFields(Node* node) = 0;
    virtual bool GetNodeHasChildNodes(Node* node) = 0;
    virtual bool GetNodeHasFields(Node* node) = 0;
    virtual bool GetNodeIsField(Node* node) = 0;
    virtual bool GetNodeIsFrame(Node* node) = 0;

    virtual AnsiString GetFieldname(Node* node) = 0;
    virtual AnsiString GetNodeShortName(Node* node) = 0;
    virtual AnsiString GetNodeLongName(Node* node) = 0;
    virtual AnsiString GetNodeInfoStr(Node* node) = 0;
    /// The node's element name in the generic XML form.
    virtual AnsiString GetNodeXMLTag(Node* node) = 0;
    virtual int GetNodeIndex(Node* node) = 0;
    /// A field's length; the number of a segment's elements.
    virtual int GetNodeSize(Node* node) = 0;

    virtual TNodeStatus GetNodeStatus(Node* node, Level level) = 0;
    virtual void SetNodeStatus(Node* node, Level level, TNodeStatus status) = 0;
    virtual int GetNodeConstraints(Node* node, Level level) = 0;
    virtual void SetNodeConstraints(Node* node, Level level, int constr) = 0;
    /// The same as the base message defines them, before subsetting.
    virtual TNodeStatus GetNodeOrigStatus(Node* node, Level level) = 0;
    virtual void SetNodeOrigStatus(Node* node, Level level, TNodeStatus status) = 0;
    virtual int GetNodeOrigConstraints(Node* node, Level level) = 0;
    virtual void SetNodeOrigConstraints(Node* node, Level level, int constr) = 0;

    virtual TFieldDataChars GetFieldDataChars(Node* node) = 0;
    virtual void SetFieldDataChars(Node* node, TFieldDataChars chars) = 0;
    virtual const TFieldTypeInfo& GetFieldTypeInfo(Node* node) = 0;

    /// The field's mapping rule, or null.
    virtual TNodeSource* GetNodeSource(Node* node) = 0;
    virtual TNodeSource* GetNodeOrigSource(Node* node) = 0;
    virtual void SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) = 0;

    /// What a data view keeps with the node.
    virtual std::any GetNodeViewTag(Node* node) = 0;
    virtual bool SetNodeViewTag(Node* node, std::any viewTag) = 0;

    // Repetitions.

    /// Moves to the first repetition; false when there is none.
    virtual bool GetNodeDataFirst(Node* node, Level level) = 0;
    /// Moves on; false at the end.
    virtual bool GetNodeDataNext(Node* node, Level level) = 0;
    virtual int GetNodeDataCount(Node* node, Level level) = 0;
    /// -1 when there is no current repetition.
    virtual int GetNodeDataIndex(Node* node, Level level) = 0;
    virtual void SetNodeDataIndex(Node* node, int index, Level level) = 0;
    /// Appends a repetition and gives its index, or -1. What each level does, and what happens at the node's limit,
    /// differs from syntax to syntax.
    virtual int AddNodeData(Node* node, Level level) = 0;
    /// The same in every syntax: opens a further repetition, ready for values and children, below the current one of
    /// the node's parent. False, and nothing changes, when the node may not repeat there any more.
    virtual bool AppendNodeData(Node* node) = 0;

    // Values. The getters throw `EConvertError` where the syntax has no substitute for a text that does not convert.

    virtual bool GetFieldDataIsEmpty(Node* node) = 0;
    virtual AnsiString GetFieldDataAsStr(Node* node, FieldTextOptions options = {}) = 0;
    virtual std::int64_t GetFieldDataAsInt(Node* node) = 0;
    virtual double GetFieldDataAsFlt(Node* node) = 0;
    /// Rounded to four decimals.
    virtual double GetFieldDataAsFxd(Node* node) = 0;
    virtual DateTime GetFieldDataAsDateTime(Node* node) = 0;

    virtual void SetFieldData(Node* node, AnsiView value) = 0;
    virtual void SetFieldDataFromInt(Node* node, std::int64_t value) = 0;
    virtual void SetFieldDataFromFlt(Node* node, double value) = 0;
    virtual void SetFieldDataFromDateTime(Node* node, DateTime value) = 0;

    /// The text that the field's dictionary has for its value; empty without a dictionary. May throw `EDictionary`.
    virtual AnsiString LookUpFieldData(Node* node) = 0;
    /// The field's code list, or null.
    virtual const TCodeList* GetFieldCodeObj(Node* node) = 0;
    /// The values of the node's current occurrence for which its definition has no field, each with the name that
    /// the generic XML form gives it. Only syntaxes that keep such values have any.
    virtual std::vector<std::pair<AnsiString, AnsiString>> GetSurplusValues(Node*) { return {}; }
    /// Reads the data and writes its generic XML form with indentation as it goes, where the syntax can do so
    /// without holding the whole message. The model then holds no data.
    virtual StreamedXml StreamGenericXml(Stream&, const TMsgInfos&, Sink&) { return StreamedXml::notStreamed; }
};

/// Calls `visit` with each simple field of the node, entering composites.
void ForEachField(IDataModel& model, Node* node, const std::function<void(Node*)>& visit);
/// The same for the node and everything below it, in the order of the structure.
void ForEachFieldBelow(IDataModel& model, Node* node, const std::function<void(Node*)>& visit);

} // namespace qx5
