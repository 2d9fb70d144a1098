/*
 * Prints the goods-accompanying form and, where wanted, its annex as a separate print. Print
 * decides about the annex from a partner list, PrintDlg by asking the user. Both let the base
 * class print the form first and then have PrintAnnex read the message from the same stream.
 */
#include "edi/messages/vda/vda4912.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "edi/messages/vda/vda4912_annex.h"
#include "edi/messages/vda/vda4912_form.h"

namespace qx5 {

void TMessage4912::Init(std::string_view) {
    using enum TMessageAction;
    // The type ID is that of the data, 4913, while the names and the section are the form's own.
    type_ = {.typeID = "4913",
             .shortName = "VDA 4912",
             .longName = TrEdi("VDA 4912 - Delivery note"),
             .allActions = {maPrint, maSkip},
             .inActions = {maSkip},
             .outActions = {maPrint, maSkip},
             .msgStructFileDE = "VDA4913_V04.msg",
             .msgStructFileEN = "VDA4913_V04_e.msg",
             .getMessageText = VDA4912FormText,
             .iniSection = "4912"};
}

TMessageAutoProcessOptions TMessage4912::AutoProcOptions(std::string_view partnerID) const {
    return {.print = VdaSetting("4913", "Print4912", false) &&
                     ListAdmitsPartner(VdaSetting("4913", "Partner4912", ""), partnerID)};
}

bool TMessage4912::Print(Stream& stream, std::string_view userData, int identity) {
    const bool printed = TMessageVDA::Print(stream, userData, identity);
    const auto operation = SysWatch().BeginOperation("Print4912");
    // If the form fails, the annex is not tried. A partner outside the list gets no annex and the
    // result stays true; for a listed one the annex decides the result.
    return printed &&
           (!ListNamesPartner(VdaSetting("4912", "Annex4912", ""), userData) || PrintAnnex(stream, Copies()));
}

bool TMessage4912::PrintDlg(Stream& stream, std::string_view userData, int identity) {
    const bool printed = TMessageVDA::PrintDlg(stream, userData, identity);
    const TModalResult answer = MyWin().MessageDialog({.title = TrEdi("Print MANJIS?"),
                                                       .text = TrEdi("Print MANJIS attachment?"),
                                                       .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                                       .type = TMsgDlgType::mtConfirmation});
    if (answer != TModalResult::mrYes)
        return printed;
    const auto copies = AskForPrinter();
    return copies && PrintAnnex(stream, *copies);
}

TFontInfo TMessage4912::FontInfo() const {
    // Four lines more than the form's footer row in either orientation, so the two must change
    // together.
    return {.maxLines = PrintsLandscape() ? 46 : 66, .maxCharsPerLine = 110};
}

bool TMessage4912::PrintAnnex(Stream& stream, int copies) const {
    const auto message = ReadMessage(stream);
    TFontInfo font = FontInfo();
    // The annex has one page length for both orientations; its width stays that of the form.
    font.maxLines = kAnnexPageLines;
    return message && PrintText(GetMANJIS(*message), font, copies);
}

} // namespace qx5
