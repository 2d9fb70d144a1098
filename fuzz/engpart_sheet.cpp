// Reads an ENGPART partner data sheet, stores the profile, loads it again and writes sheets of both versions from
// it. Whatever the input, each step answers or throws one of our exceptions, and a stored profile always loads.

#include "engdat/engpart/engpart_reader.h"
#include "engdat/engpart/engpart_writer.h"
#include "platform/stream.h"

#include <cstdlib>

using namespace qx5;
using namespace qx5::engpart;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryStream sheet(Bytes(reinterpret_cast<const char*>(data), size));
    Empfaenger em;
    try {
        em = EngpartReader().ReadSheet(sheet);
    } catch (const Exception&) {
        return 0;
    }
    // Loading settles defaults (an empty ENGDAT version reads as "001"); from then on a profile stays as it is.
    Empfaenger loaded;
    loaded.LoadFromBytes(em.SaveToBytes(), "fuzz.dat");
    const Bytes stored = loaded.SaveToBytes();
    Empfaenger again;
    again.LoadFromBytes(stored, "fuzz.dat");
    if (again.SaveToBytes() != stored)
        std::abort();

    Absender own = loaded;
    for (const int version : {2, 3}) {
        loaded.header.EngVersion = version;
        try {
            EngpartWriter({}).SheetLines(own, loaded,
                                         loaded.contacts.empty() ? std::nullopt : std::optional<std::size_t>(0));
        } catch (const EEngpartSheetError&) {
        }
    }
    return 0;
}
