#pragma once

#include "common/events/odette_interface.h"
#include "common/settings/setting.h"
#include "platform/services.h"
#include "platform/system/process.h"

#include <set>

namespace qx5 {

inline constexpr Setting<bool> kExecuteBatch{"Odette|PostProcess|ExecuteBatch", false};
/// "%d" (partner description) and "%p" (target folder) are replaced.
inline constexpr Setting<std::string> kPostProcProgram{"Odette|PostProcess|ProgramName"};
/// "%d", "%n" (file name), "%p" and "%f" (folder and name) are replaced in each argument.
inline constexpr Setting<std::string> kPostProcParameter{"Odette|PostProcess|Parameter"};
inline constexpr Setting<bool> kNoErrorIfFileIsMissing{"Odette|PostProcess|NoErrorIfFileIsMissing", true};

/// The values that stand in for the placeholders of the program's command line.
struct ExtOpValues {
    std::string partner; ///< %d
    std::string path;    ///< %p, the target folder
    std::string name;    ///< %n
};

/// Runs the operator's program for every file received over OFTP: at once for a file that needs no
/// post-processing, after a successful post-processing for the others, and once per file that was written.
///
/// The templates are cut into arguments before the values go in, in one pass, and the program starts without a
/// shell, so a name that a partner chose is always one argument and never a command. Main thread only.
class TExternalOp {
public:
    TExternalOp();

    /// Runs the program for one file; also for the operator's own choice of files, with `gpid` 0.
    void DoExecute(const std::string& fileName, const Path& folder, TGPID gpid, const std::string& partner);

    /// True when the program's name (or the setting, when none is given) depends on no file and names no file.
    static bool FileIsConstAndDoesntExist(std::string name = {});
    /// The command line for one file, or none when the program's name is empty.
    static std::optional<CommandLine> BuildCommand(const std::string& program, const std::string& parameters,
                                                   const ExtOpValues& values);
    /// Replaces the placeholders of `allowed` in one pass, regardless of case; inserted values are not read again.
    static std::string Substitute(std::string_view text, const ExtOpValues& values, std::string_view allowed);

private:
    struct FileItem {
        std::string fileName;
        Path path;
        std::string partner;
        TGPID gpid = 0;
    };
    /// The files of a connection that wait for the end of their post-processing.
    struct Deferred {
        TGPID jobId = 0;
        std::vector<FileItem> items;
    };

    void FileReceived(bool success);
    void PostProcFinished(const TFileInfoList& files);

    ModuleRegistration module_;
};

/// Registers the start-up module "ExtOps".
void RegisterExternalOp(Services& services);

} // namespace qx5
