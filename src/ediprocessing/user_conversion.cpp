/*
 * Runs the given conversion and turns its exceptions into one log entry and a null stream; a null
 * that `run` itself returns passes through without an entry.
 */
#include "ediprocessing/user_conversion.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/message_converter.h"
#include "platform/format.h"

namespace qx5 {

std::unique_ptr<Stream> RunUserConversion(const Path& convFile, const std::function<std::unique_ptr<Stream>()>& run) {
    try {
        return run();
    } catch (const ESysWatchException&) {
        return nullptr; // logged already
    } catch (const EMsgConvMissingSourceDef& missing) {
        SysWatch().Error(Format(Tr("Message definition file \"%s\" for conversion source not found."), missing.what()));
    } catch (const std::exception& error) {
        // This general handler must stay last, because the first matching handler wins.
        SysWatch().Error(Format(Tr("Fatal error during conversion: [%s] %s"), GradeTag(error), error.what()), 0,
                         {convFile.native()});
    }
    return nullptr;
}

} // namespace qx5
