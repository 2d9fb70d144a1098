#pragma once

#include "edi/model/data_view.h"
#include "platform/path.h"

namespace qx5 {

/// The header version of the files that are written, and the least that is read.
inline constexpr int kHeaderVerWrite = 4;
inline constexpr int kHeaderVerMin = 1;

/// A model together with the structure file (.msg, .mss or .cnv) that it was read from.
class TDataMessage {
public:
    /// A message of that class, without structure.
    explicit TDataMessage(std::string_view msgClassID, const ModelParams& params = {}, ViewPanels panels = {});

    IDataModel& DataModel() const { return *dataModel_; }
    IDataView& DataView() const { return *dataView_; }

    /// Reads a whole structure file. Errors of its header are logged, then thrown.
    void ReadStructure(BytesView file, bool subSetInfo = true);
    bool WriteStructure(TStructType structType, Sink& file, int headerVersion = kHeaderVerWrite,
                        bool subSetInfo = false);

    TMsgInfos info;
    std::string extSourceFile; ///< of a converter from header version 4 on: the source's structure file in "$MSGS$"
    AnsiString globalScript;   ///< the same: the mapping script
    AnsiString globalVars;     ///< of a converter of header version 2 or 3: the declarations of its variables

private:
    void CheckVersions();
    void WriteConverterExtras(ValueWriter& writer, int headerVersion);
    std::vector<AnsiString> ExternSourceTypes();

    std::unique_ptr<IDataModel> dataModel_;
    std::unique_ptr<IDataView> dataView_;
};

/// The header of a structure file; empty fields when it is none. A stream's position stays.
TMsgInfos ReadMsgInfos(const Path& file);
TMsgInfos ReadMsgInfos(Stream& stream, const Path& fileName);

/// A message with the structure of that file, and without data. `StructurePath` and `DefinitionPath` give the path.
TDataMessage CreateDataMsg(const Path& file, const ModelParams& params = {}, ViewPanels panels = {},
                           bool asSubSet = true);

/// The least content version that a file of this header version has, for each of the things that it may hold.
int NodeSourceRequiredVersion(int headerVersion);
int MapperRequiredVersion(int headerVersion);
int DictionaryRequiredVersion(int headerVersion);

} // namespace qx5
