#include "common/startup/companion.h"

#include "common/folders/dir_manager.h"

namespace qx5 {

CommandLine CompanionCommand(std::string_view name, const CommandLine& arguments) {
    CommandLine command{DirMan().Decode("$ODET$") / name};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (DirMan().BasePath())
        command.insert(command.end(), {"-basepath", DirMan().DataRoot()});
    return command;
}

} // namespace qx5
