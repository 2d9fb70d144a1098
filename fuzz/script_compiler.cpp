// Any text gives a program or an error message. Programs are not run: they may loop and write files.

#include "script/host/compile.h"
#include "script/lib/standard_library.h"
#include "script/program.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx5::script;
    const qx5::AnsiView source(reinterpret_cast<const char*>(data), size);
    const Compilation result = Compile(source, StandardLibrary(), {.mainBlockOptional = size % 2 == 0});
    if (!result.program && result.messages.back().position.row < 1)
        std::abort();
    return 0;
}
