/*
 * Keeps a printer choice for each thread in a map behind a mutex, and prints jobs through the
 * printer service. PrintStrings asks for the number of copies first when the job wants a dialog.
 */
#include "common/printing/text_printer.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {

PrinterSettings ITextPrinter::Current() const {
    const std::lock_guard lock(mutex_);
    // A thread that has selected nothing gets default settings; the result is a copy, so it may be
    // read after the lock is gone.
    const auto found = current_.find(std::this_thread::get_id());
    return found == current_.end() ? PrinterSettings() : found->second;
}

void ITextPrinter::Select(PrinterSettings settings) {
    const std::lock_guard lock(mutex_);
    current_[std::this_thread::get_id()] = std::move(settings);
}

ITextPrinter& TextPrinter() {
    ITextPrinter* printer = FindService<ITextPrinter>();
    if (!printer)
        throw Exception(TrCommon("No printer is available."));
    return *printer;
}

bool PrintStrings(PrintJob job) {
    const std::optional<int> copies = job.withDialog ? TextPrinter().ShowPrintDialog(job.copies) : job.copies;
    if (!copies)
        return false;
    job.copies = *copies;
    TextPrinter().Print(job);
    return true;
}

} // namespace qx5
