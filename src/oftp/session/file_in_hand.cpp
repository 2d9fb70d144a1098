#include "oftp/session/file_in_hand.h"

#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {

RestartIdentity FileInHand::Identity(char level) const {
    AnsiString time = offer.time;
    if (level >= oftp::kLevel14)
        time += Format("%04d", offer.timeCount).c_str();
    return {offer.fileName, offer.date, time};
}

VirtualFileId FileInHand::Id() const {
    return {ToUtf8(offer.fileName), ToUtf8(offer.date), ToUtf8(offer.time), offer.timeCount};
}

} // namespace qx5
