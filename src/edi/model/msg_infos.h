#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// The message class IDs, one for each syntax.
inline constexpr char kClassEdifact[] = "UN/EDIFACT";
inline constexpr char kClassAscX12[] = "ASCX12";
inline constexpr char kClassFlatFile[] = "FlatFile";
inline constexpr char kClassVda[] = "VDASatz";
inline constexpr char kClassXml[] = "XML";

/// A message class as the window and the log name it: the ID, but for the VDA class, whose ID is a German word.
std::string MsgClassCaption(std::string_view classID);

/// The content version of a new model, and the least that a new converter has.
inline constexpr int kContentVerInit = 2;
inline constexpr int kContentVerMinNewConv = 2;

/// A base message (.msg), a subset (.mss) or a converter (.cnv).
enum class TStructType { stBaseMsg, stSubset, stConversion };

/// The header of a structure file.
struct TMsgInfos {
    std::string extSourceType; ///< of a converter: the type ID of its source
    std::string classID;
    std::string description;
    std::string typeID;
    TStructType structType = TStructType::stBaseMsg;
    std::string fileName; ///< without its folder
    int headerVersion = 0;
    int structVersion = 0;
    int contentVersion = 0;
};

/// Compares two type IDs part by part, whatever their case: 0 when they are equal, 1 when the first is a prefix of
/// the second (or differs only in blank parts at the end), 2 the other way round, otherwise or when one is empty -1.
int CompatibleTypes(std::string_view typeID1, std::string_view typeID2);

} // namespace qx5
