/*
 * Chooses the folder and the name under which an offered file is stored. `PlaceOfOffer` derives
 * the folder from the member's settings and keeps the offered name; `FreeReceptionName` then
 * changes that name until `ReceptionNameTaken` finds it unused.
 */
#include "oftp/session/reception_place.h"

#include "foundation/text.h"
#include "jobs/files/file_coder.h"
#include "platform/file_names.h"

namespace qx5 {

ReceptionPlace PlaceOfOffer(const oftp::FileOffer& offer, const TOFTPPartnerRead& member, const Path& memberIn,
                            std::string memberKey) {
    const TSpecialFuncs& funcs = member.GetSpecialFuncs();
    ReceptionPlace place{.name = ToUtf8(offer.fileName), .memberKey = std::move(memberKey)};
    // Line feeds are switched only for fixed records, whatever the setting says for other formats.
    place.switchLF = funcs.recordsWithLF && offer.format == 'F';
    // One reason is enough for "Backup". The decompression setting counts only if the offer is
    // compressed: an uncompressed file with no other reason goes straight to the incoming folder.
    place.needsPostProc = member.GetInCryptFiles() || member.GetInSignFiles() ||
                          (member.GetInGZip() && offer.compression != oftp::FileCompression::None) ||
                          funcs.ebcDicReceive || place.switchLF;
    place.folder = place.needsPostProc ? memberIn / std::string(kIncomingBackupFolder) : memberIn;
    return place;
}

bool ReceptionNameTaken(const TGroupFileList& group, const Path& folder, const std::string& name) {
    const Path memberIn = group.InDir();
    // A file waiting for its post-processing in "Backup" will be published under that name too.
    return FileExists(folder / name) || (folder != memberIn && FileExists(memberIn / name)) ||
           FileExists(memberIn / std::string(kIncomingBackupFolder) / name);
}

std::string FreeReceptionName(const TGroupFileList& group, const Path& folder, std::string name) {
    // A free name is returned unchanged; otherwise each successor is tested in all the folders
    // again.
    while (ReceptionNameTaken(group, folder, name))
        name = TFileCoder::GetNextFileName(name);
    return name;
}

} // namespace qx5
