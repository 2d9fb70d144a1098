/*
 * Finds the version of a received ENGDAT message. `GetVersion` has the stream's message class
 * identified and passes the head of an EDIFACT file to `EdifactEngdatVersion`; what neither
 * recognises is unknown.
 */
#include "engdat/engdat_eval_version.h"

#include "edi/model/msg_class_list.h"
#include "foundation/numbers.h"
#include "foundation/text.h"

namespace qx5 {

TEngDatMsgVersion EdifactEngdatVersion(std::string_view head) {
    const std::size_t unh = head.find("UNH+");
    if (unh == head.npos)
        return TEngDatMsgVersion::unknown;
    const std::string_view rest = head.substr(unh + 1);
    const std::size_t engdat = rest.find("ENGDAT");
    if (engdat == rest.npos)
        return TEngDatMsgVersion::unknown;
    // In "ENGDAT:002:" the offset 7 skips the word and its separator, leaving "002:", which gives
    // 2. The `min` keeps `substr` from throwing when the head ends early.
    const std::string_view four = rest.substr(std::min(rest.size(), engdat + 7), 4);
    const std::size_t colon = four.find(':');
    if (colon == four.npos)
        return TEngDatMsgVersion::unknown;
    // Text that is no number becomes 0 and so ends as unknown.
    switch (TryStrToInt(std::string(four.substr(0, colon))).value_or(0)) {
    case 1: return TEngDatMsgVersion::engdatV1;
    case 2: return TEngDatMsgVersion::engdatV2;
    default: return TEngDatMsgVersion::unknown;
    }
}

TEngDatMsgVersion GetVersion(Stream& stream) {
    const std::int64_t position = stream.Position();
    stream.Seek(0);
    const std::string msgClass = MsgClassList().Identify(stream).msgClassID;
    TEngDatMsgVersion version = TEngDatMsgVersion::unknown;
    if (SameText(msgClass, "XML")) {
        version = TEngDatMsgVersion::engdatV3;
    } else if (SameText(msgClass, "UN/EDIFACT")) {
        stream.Seek(0);
        version = EdifactEngdatVersion(stream.ReadUpTo(255));
    }
    stream.Seek(position);
    return version;
}

} // namespace qx5
