/*
 * Sets up an installation whose printer records jobs instead of printing them, and gives tests
 * short ways to read, write and query messages. The constructor copies the shipped files and then
 * registers the services; `Restart` repeats only the registration, so what `Define` compiled into
 * the root stays there. The printer writes straight into the fixture's own lists, which therefore
 * keep their entries over a restart. The message helpers turn a false or null result into an
 * exception.
 */
#include "edi/support/edi_fixture.h"

#include "edi/model/definition_files.h"
#include "edi/register_edi.h"
#include "support/locations.h"

namespace qx5::test {
namespace {

class RecordingPrinter final : public ITextPrinter {
public:
    RecordingPrinter(std::vector<PrintJob>& jobs, const std::vector<std::string>& names,
                     std::vector<DrawnDocument>& documents, ITextPrinter*& forward)
        : jobs_(jobs), names_(names), documents_(documents), forward_(forward) {}

    std::vector<std::string> PrinterNames() override { return names_; }
    std::string DefaultPrinterName() override { return "Office"; }
    std::optional<int> ShowPrintDialog(int copies) override { return copies; }
    void Print(const PrintJob& job) override { jobs_.push_back(job); }
    std::unique_ptr<IPrintDocument> BeginDocument(std::string_view title) override {
        if (!forward_)
            return RecordDocument(documents_, title, Current());
        forward_->Select(Current());
        return forward_->BeginDocument(title);
    }
    std::optional<PrinterDetails> Details(std::string_view name) override {
        return PrinterDetails{.state = "Ready", .name = std::string(name), .location = "Hall", .comment = {}};
    }
    bool ShowSetupDialog() override { return true; }

private:
    std::vector<PrintJob>& jobs_;
    const std::vector<std::string>& names_;
    std::vector<DrawnDocument>& documents_;
    // Refers to the fixture's pointer itself, so a `DrawOn` after registration takes effect at the
    // next `BeginDocument`.
    ITextPrinter*& forward_;
};

} // namespace

EdiServices::EdiServices() {
    using std::filesystem::copy_options;
    // Files already in the root are kept, and the copy precedes `Register` so that the services
    // start with the definitions in place.
    std::filesystem::copy(BuildDir() / "share/qx5", Root(), copy_options::recursive | copy_options::skip_existing);
    Register();
}

void EdiServices::Define(std::string_view source) {
    // One compiler serves every call, which lets a source refer to earlier ones. The shipped
    // sources are marked before the test's own is added, so the mark does not cover that one.
    if (!compiler_) {
        compiler_.emplace().AddFolder(SourceDir() / "data/definitions");
        compiler_->MarkCompiled();
    }
    compiler_->AddSource("test", source);
    compiler_->Compile();
}

void EdiServices::Restart() {
    CoreServices::Restart();
    Register();
}

void EdiServices::Register() {
    GetServices().Adopt<ITextPrinter>(std::make_unique<RecordingPrinter>(printed_, printerNames_, drawn_, drawOn_));
    RegisterEdi(GetServices());
}

TDataMessage ReadMessage(std::string_view structureFile, std::string_view data, const ModelParams& params) {
    TDataMessage message = CreateDataMsg(StructurePath(structureFile), params);
    MemoryStream stream{Bytes(data)};
    if (!message.DataModel().ReadData(stream))
        throw Exception("ReadData gave false");
    return message;
}

Bytes Written(const TDataMessage& message) {
    MemoryStream stream;
    if (!message.DataModel().WriteData(stream))
        throw Exception("WriteData gave false");
    return stream.Data();
}

Node* NodeAt(const TDataMessage& message, std::string_view name) {
    Node* node = message.DataModel().GetNode(ToAnsi(name));
    if (!node)
        throw Exception(Format("no node \"%s\"", name));
    return node;
}

std::string ValueAt(const TDataMessage& message, std::string_view name) {
    return ToUtf8(message.DataModel().GetFieldDataAsStr(NodeAt(message, name)));
}

} // namespace qx5::test
