/*
 * Tells the event interface about an incoming file in two steps. `Begin` keeps the block size and
 * the date of the offer; `Announce` later joins them with the place chosen for the file and the
 * member's data. `Begin` must run first for each offer, or the announcement carries the values of
 * the one before.
 */
#include "oftp/session/reception_notice.h"

#include "common/events/odette_interface.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"

namespace qx5 {

void ReceptionNotice::Begin(const oftp::FileOffer& offer, int bufferSize) {
    bufferSize_ = bufferSize;
    offeredTime_ = OfferedDateTime(offer);
}

DateTime ReceptionNotice::OfferedDateTime(const oftp::FileOffer& offer) const {
    // Date and time are joined without a separator to fit the pattern: eight digits and six make
    // fourteen.
    const std::string text = ToUtf8(offer.date) + ToUtf8(offer.time);
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", text))
        return *time;
    OdetteInterface().InternalError(Conn(), ToUtf8(offer.date) + " " + ToUtf8(offer.time), ErrorClass::Warning,
                                    InternalErrors::DateConvertError);
    return Now();
}

void ReceptionNotice::Announce(const oftp::FileOffer& offer, const ReceptionPlace& place) const {
    TOFTPFileInfo info;
    TOFTPPartnerRead& member = group_.Reader();
    info.direction = TFileDirection::fdIncoming;
    info.name = place.name;
    info.folder = place.folder;
    info.targetDir = group_.InDir();
    info.vName = ToUtf8(offer.fileName);
    info.sfidDest = ToUtf8(offer.dest);
    info.sfidOrig = ToUtf8(offer.orig);
    info.partnerKey = place.memberKey;
    info.partnerDesc = member.GetName();
    info.specialFunctions = member.SpecialFuncsToList();
    // The offer counts in units of 1024 bytes, so 3 is announced as 3072; this is coarser than the
    // byte count checked at the end.
    info.size = offer.fileSize1K * 1024;
    info.dateTime = offeredTime_;
    info.description = offer.description;
    info.fileId = place.gpid;
    OdetteInterface().StartReceivingFile(Conn(), std::move(info), place.needsPostProc ? FILEFLAG_NEEDSPOSTPROC : 0,
                                         bufferSize_);
}

} // namespace qx5
