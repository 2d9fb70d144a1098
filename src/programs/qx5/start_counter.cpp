#include "programs/qx5/start_counter.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr std::string_view kStartInfoFile = "$DATA$\\start.info";
constexpr std::string_view kKey = "tries=";

std::int64_t ReadTries() {
    try {
        const Bytes text = TFileStreamEx(DirMan().Locate(kStartInfoFile)).ReadUpTo(64);
        return text.starts_with(kKey) ? StrToIntDef(Trim(text.substr(kKey.size())), 0) : 0;
    } catch (const Exception&) {
        return 0;
    }
}

void WriteTries(std::int64_t tries) {
    try {
        WriteFileDurably(DirMan().Locate(kStartInfoFile), Format("%s%d\r\n", kKey, tries));
    } catch (const Exception& error) {
        SysWatch().Warning(Format(Tr("The count of failed starts cannot be written: %s"), error.what()));
    }
}

} // namespace

void CountStart() {
    WriteTries(ReadTries() + 1);
}

void ResetStartCounter() {
    WriteTries(0);
}

} // namespace qx5
