#include "gui/transports/port_question.h"

#include "common/dialogs/my_windows.h"
#include "platform/format.h"
#include "platform/network_info.h"

namespace qx5 {

bool ConfirmPortForServer(int port) {
    const std::optional<PortOwner> owner = PortInUse(port);
    if (!owner)
        return true;
    const std::string text =
        owner->isSelf
            ? Format(Tr("The port %d seems to be already in use by another !QX5 module."), port) + " " +
                  Tr("Make sure all (enabled) server modules of !QX5 are using different ports.")
            : Format(Tr("The port %d seems to be already in use by the process \"%s\"."), port, owner->appName) + " " +
                  Tr("!QX5 won't be be able to accept incoming connections on this port until no other program is "
                     "using the same port!");
    return MyWin().MessageDialog({.title = Tr("Port already in use"),
                                  .text = text + "\n" + Tr("Save changes anyway?"),
                                  .buttons = {TModalResult::mrYes, TModalResult::mrCancel},
                                  .type = TMsgDlgType::mtWarning}) == TModalResult::mrYes;
}

} // namespace qx5
