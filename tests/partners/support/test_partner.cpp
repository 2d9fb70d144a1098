/*
 * Fills one OFTP partner record with test defaults, saves it, and makes its two folders from the
 * directories that the record itself holds.
 */
#include "partners/support/test_partner.h"

#include "common/folders/dir_manager.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5::test {

TestPartner AddOFTPPartner(std::string_view name, const std::function<void(TOFTPPartnerEdit&)>& change) {
    TOFTPPartnerBase::NewDatabase();
    TOFTPPartnerEdit partner;
    partner.GetNewSet();
    partner.SetName(name);
    partner.SetL3Type(TL3Type::l3tTCPIP);
    partner.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
    partner.SetAddress("127.0.0.1");
    const AnsiString id = FormatAnsi("O0013%s", UpperCase(name));
    partner.SetSSID(id);
    partner.SetSFID(id);
    partner.SetOwnPassword("SECRET");
    partner.SetPartnerPassword("SECRET");
    partner.SetDirIncoming(Format("$DATA$\\In\\%s", name));
    partner.SetDirOutgoing(Format("$DATA$\\Out\\%s", name));
    // Runs after the defaults and before the save and the folders, so a directory that the
    // callback sets is the one that is made and returned.
    if (change)
        change(partner);
    partner.SaveCurrentSet();
    return {partner.GetKeyCode(), DirMan().MakeFolder(partner.GetDirIncoming()),
            DirMan().MakeFolder(partner.GetDirOutgoing())};
}

} // namespace qx5::test
