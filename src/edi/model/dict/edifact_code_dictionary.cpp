#include "edi/model/dict/edifact_code_dictionary.h"

#include "edi/model/definition_files.h"
#include "edi/model/value_writer.h"
#include "foundation/text.h"
#include "platform/files.h"

namespace qx5 {
namespace {

/// In front of a list's entries stand three texts, two flags and a number, none of which is used.
constexpr int kHeaderTexts = 3;
constexpr int kHeaderFlags = 2;

AnsiView FilePart(AnsiView initParams) {
    return initParams.substr(0, initParams.find(';'));
}

AnsiView ListPart(AnsiView initParams) {
    return initParams.substr(std::min(FilePart(initParams).size() + 1, initParams.size()));
}

void ReadList(ValueReader& reader, TCodeList& list) {
    for (int i = 0; i < kHeaderTexts; ++i)
        reader.ReadString();
    for (int i = 0; i < kHeaderFlags; ++i)
        reader.ReadBoolean();
    reader.ReadInteger();
    for (reader.ReadListBegin(); reader.NextListItem();) {
        const AnsiString key = reader.ReadString();
        list.AddItem(Trim(key), reader.ReadString());
        reader.ReadString();
        if (reader.ReadBoolean())
            reader.ReadString();
    }
}

void WriteList(ValueWriter& writer, const TCodeList& list) {
    for (int i = 0; i < kHeaderTexts; ++i)
        writer.WriteString({});
    for (int i = 0; i < kHeaderFlags; ++i)
        writer.WriteBoolean(false);
    writer.WriteInteger(0);
    writer.WriteListBegin();
    for (const TCodeList::Entry& entry : list.Entries()) {
        writer.WriteString(entry.key);
        writer.WriteString(entry.value);
        writer.WriteString({});
        writer.WriteBoolean(false);
    }
    writer.WriteListEnd();
}

} // namespace

TDictEDIFACTCodeLst::TDictEDIFACTCodeLst(AnsiView initParams) : initParams_(initParams) {
    const Path file = DefinitionPath(ToUtf8(FilePart(initParams)));
    if (!FileExists(file))
        throw EDictionary(TDictionaryError::deFileNotFound);
    file_ = Definitions().Load(file);
    ReadIndex();
    Load(ListPart(initParams));
}

void TDictEDIFACTCodeLst::ReadIndex() {
    ValueReader reader(*file_);
    reader.Seek(static_cast<std::uint32_t>(reader.ReadRawInt32()));
    for (reader.ReadListBegin(); reader.NextListItem();) {
        const AnsiString listID = reader.ReadString();
        offsets_.try_emplace(UpperCase(listID), reader.ReadInteger());
    }
}

void TDictEDIFACTCodeLst::Load(AnsiView listID) {
    const AnsiString key = UpperCase(listID);
    const std::lock_guard lock(mutex_);
    if (lists_.contains(key))
        return;
    TCodeList list(listID);
    if (const auto offset = offsets_.find(key); offset != offsets_.end()) {
        ValueReader reader(*file_);
        reader.Seek(static_cast<std::uint32_t>(offset->second));
        ReadList(reader, list);
    }
    lists_.emplace(key, std::move(list));
}

AnsiString TDictEDIFACTCodeLst::LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText) {
    const AnsiString listID = ExpandFieldTokens(parameters, fieldText);
    const TCodeList* list = GetCodeObject(listID);
    if (!list)
        throw EDictionary(TDictionaryError::deNoLookupTable, listID);
    return list->Value(value);
}

bool TDictEDIFACTCodeLst::IsSameDict(AnsiView initParams) {
    if (FilePart(initParams) != FilePart(initParams_))
        return false;
    Load(ListPart(initParams));
    return true;
}

const TCodeList* TDictEDIFACTCodeLst::GetCodeObject(AnsiView parameters) {
    const std::lock_guard lock(mutex_);
    const auto found = lists_.find(UpperCase(parameters));
    return found == lists_.end() ? nullptr : &found->second;
}

Bytes WriteEdifactCodeLists(const std::vector<TCodeList>& lists) {
    ValueWriter writer;
    const std::size_t indexOffset = writer.ReserveOffset();
    std::vector<int> offsets;
    for (const TCodeList& list : lists) {
        offsets.push_back(static_cast<int>(writer.Data().size()));
        WriteList(writer, list);
    }
    writer.FillOffset(indexOffset);
    writer.WriteListBegin();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        writer.WriteString(lists[i].Name());
        writer.WriteInteger(offsets[i]);
    }
    writer.WriteListEnd();
    return writer.Data();
}

} // namespace qx5
