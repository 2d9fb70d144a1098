#include "oftp/session/no_room_report.h"

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "platform/format.h"

namespace qx5 {

void ReportNoRoom(ConnectionId connection, const NoRoomReport& report) {
    const std::string text =
        report.free && report.needed
            ? Format(Tr("The file \"%s\" was refused for want of disk space: \"%s\" has %s bytes free, the file needs "
                        "%s. The partner may offer it again once there is room."),
                     report.file, report.folder.string(), std::to_string(*report.free), std::to_string(*report.needed))
            : Format(Tr("The file \"%s\" could not be stored for want of disk space in \"%s\". The partner may offer "
                        "it again once there is room."),
                     report.file, report.folder.string());
    OdetteInterface().InternalError(connection, text, ErrorClass::Error);
    const auto operation = SysWatch().BeginOperation("OFTP", report.keyCode, report.jobId);
    SysWatch().Error(text);
}

} // namespace qx5
