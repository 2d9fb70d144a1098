#include "common/printing/text_printer.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {

bool PrintStrings(const PrintJob& job) {
    ITextPrinter* printer = FindService<ITextPrinter>();
    if (!printer)
        throw Exception(TrCommon("No printer is available."));
    return printer->Print(job);
}

} // namespace qx5
