/*
 * Parks what a broken reception had stored and lets a later session go on from there. An offer
 * passes through Offered, then Find, Begin and Resume if it restarts, and ends in Arrived or Park.
 * The folder's restart record is read, moved, written or discarded under the claim from ClaimSlot,
 * so sessions that keep to it do not disturb each other. Find leaves the claim in slot_ and the
 * record in parked_ for the steps after it.
 */
#include "oftp/session/reception_restart.h"

#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

// One session may get several offers, so resumed_ starts anew with each: left true, it would make
// Arrived keep a part that the new file no longer needs.
void ReceptionRestart::Offered(char level) {
    offered_ = file_.Identity(level);
    resumed_ = false;
}

FileClaim ReceptionRestart::ClaimSlot() const {
    return Claims().TryClaim(place_.folder / std::string(kRestartInfoName));
}

// After a successful Begin the parked part has become the file's own data, so nothing is discarded
// then. While another session holds the claim, the part is left where it is.
void ReceptionRestart::Arrived() {
    if (offered_ && !resumed_) {
        const FileClaim slot = ClaimSlot();
        if (slot && DiscardRestart(place_.folder, *offered_))
            OdetteInterface().DebugOut(
                Conn(),
                Format(Tr("The part of \"%s\" parked for a restart is no longer needed."), ToUtf8(offered_->name)));
    }
    offered_.reset();
}

// The claim comes before the record is read, so that the record still holds when Begin uses it. A
// record with another identity or another unit of counting is no match, and the claim is given
// back at once.
std::optional<ReceptionRestart::Part> ReceptionRestart::Find(char level) {
    const auto& offer = file_.Offer();
    slot_ = ClaimSlot();
    auto record = slot_ ? GetRestart(place_.folder) : std::nullopt;
    if (!record || !IsRestartFile(*record, file_.Identity(level)) || offer.format == 'V' ||
        record->RecordMode() != file_.RestartInRecords()) {
        slot_.reset();
        return std::nullopt;
    }
    // The smaller position wins: with 500 offered and 300 recorded, reception goes on at 300; with
    // 200 offered, at 200.
    Part part{.restartPos = std::min(offer.restartPos, record->count),
              .name = record->dosName.filename(),
              .gpid = record->gpid};
    parked_ = std::move(record);
    return part;
}

bool ReceptionRestart::Begin(const Path& hidden) {
    // Moved into a local, the claim ends when this method returns, whether the part was taken up
    // or given up.
    const FileClaim slot = std::move(slot_);
    if (parked_ && BeginRestartJob(*parked_, hidden))
        return resumed_ = true;
    parked_.reset();
    return false;
}

// Call it only after Begin returned true, as parked_ is used here without a check.
bool ReceptionRestart::Resume(const Path& hidden, IncomingData::Records records) {
    auto& events = OdetteInterface();
    events.InternalError(Conn(), std::to_string(file_.Offer().restartPos), ErrorClass::Hint,
                         parked_->RecordMode() ? InternalErrors::DoRestartRecords : InternalErrors::DoRestart);
    try {
        incoming_.Resume(hidden, *parked_, file_.Offer().restartPos, records);
    } catch (const std::exception& error) {
        events.InternalError(Conn(), report::FileFault{.file = place_.name, .error = FaultText(error)},
                             ErrorClass::Error, InternalErrors::FileAccessError);
        DeleteFile(hidden);
        return false;
    }
    return true;
}

// The identity is forgotten first, whatever follows, so that a later Arrived cannot discard the
// part parked here.
bool ReceptionRestart::Park(const oftp::Agreement& agreed, bool whole) {
    offered_.reset();
    if (!agreed.restart || !whole)
        return false;
    // Put where another session is taking up the part that it found, this part would pass for that one.
    const FileClaim slot = ClaimSlot();
    if (!slot)
        return false;
    const auto& offer = file_.Offer();
    OdetteInterface().InternalError(Conn(), ToUtf8(offer.fileName), ErrorClass::Hint, InternalErrors::PrepareRestart);
    const BrokenReception broken{file_.Identity(agreed.level), place_.File(), place_.gpid, incoming_.Received(),
                                 incoming_.Data()};
    // Counting in records needs a record size, so an offer with maxRecSize 0 is parked by the
    // general way.
    return file_.RestartInRecords() && offer.maxRecSize > 0 ? PrepareRecFileForRestart(broken, offer.maxRecSize)
                                                            : PrepareFileForRestart(broken);
}

} // namespace qx5
