#pragma once

#include "common/printing/text_printer.h"
#include "common/support/core_fixture.h"
#include "definitions/compiler.h"
#include "edi/model/data_message.h"
#include "edi/support/recording_canvas.h"

namespace qx5::test {

/// A fresh installation: the core services, the shipped definitions in the data root, and `RegisterEdi`.
/// For benchmarks and fuzz targets; tests derive from `EdiTest`.
class EdiServices : public CoreServices {
public:
    EdiServices();

    /// Compiles a definition source (see data/definitions/README.md) into the data root. It may refer to the shipped
    /// sources and to earlier ones. A changed type list counts after `Restart`.
    void Define(std::string_view source);
    /// Starts the core and EDI services again on the same root.
    void Restart();

    /// The jobs that went to the printer.
    const std::vector<PrintJob>& Printed() const { return printed_; }
    /// The drawn printouts that went to the printer.
    const std::vector<DrawnDocument>& Drawn() const { return drawn_; }
    /// Drawn printouts go to this printer from now on, and are no longer recorded.
    void DrawOn(ITextPrinter& printer) { drawOn_ = &printer; }
    /// The printers that the machine has: "Office" and "Hall 2" unless a test takes them away.
    void SetPrinterNames(std::vector<std::string> names) { printerNames_ = std::move(names); }

private:
    void Register();

    std::optional<definitions::Compiler> compiler_;
    std::vector<PrintJob> printed_;
    std::vector<DrawnDocument> drawn_;
    ITextPrinter* drawOn_ = nullptr;
    std::vector<std::string> printerNames_{"Office", "Hall 2"};
};

class EdiTest : public ::testing::Test, protected EdiServices {};

/// A message with the structure of a file in "$MSGS$" and this data. Throws when `ReadData` gives false.
TDataMessage ReadMessage(std::string_view structureFile, std::string_view data, const ModelParams& params = {});
/// What the message's model writes. Throws when `WriteData` gives false.
Bytes Written(const TDataMessage& message);
/// The node of that name. Throws when there is none.
Node* NodeAt(const TDataMessage& message, std::string_view name);
/// The text of that field, in UTF-8.
std::string ValueAt(const TDataMessage& message, std::string_view name);

} // namespace qx5::test
