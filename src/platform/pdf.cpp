/*
 * Copies one embedded file out of a PDF: the document is read into memory, and the first
 * attachment whose name the caller's predicate accepts is decoded straight into the caller's sink.
 * False means that none was accepted, while qpdf's own exceptions leave as EPdfError.
 */
#include "platform/pdf.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>

namespace qx5 {
namespace {

class SinkPipeline final : public Pipeline {
public:
    explicit SinkPipeline(Sink& sink) : Pipeline("attachment", nullptr), sink_(sink) {}

    void write(const unsigned char* data, std::size_t size) override {
        sink_.Write({reinterpret_cast<const char*>(data), size});
    }
    void finish() override {}

private:
    Sink& sink_;
};

} // namespace

bool SavePdfAttachment(Stream& pdf, const std::function<bool(const std::string& name)>& wanted, Sink& target) {
    pdf.Seek(0);
    // qpdf reads from this buffer in place, so it has to outlive `document`.
    const Bytes data = pdf.ReadAll();
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("PDF document", data.data(), data.size());
        for (const auto& [key, file] : QPDFEmbeddedFileDocumentHelper(document).getEmbeddedFiles()) {
            if (!wanted(file->getFilename()))
                continue;
            SinkPipeline pipeline(target);
            bool decoded = false;
            // A successful call may still have passed the data on unfiltered, so `decoded` counts
            // too.
            if (!file->getEmbeddedFileStream().pipeStreamData(&pipeline, &decoded, 0, qpdf_dl_specialized) || !decoded)
                throw EPdfError("The attachment \"" + file->getFilename() + "\" cannot be decoded.");
            return true;
        }
        return false;
    } catch (const QPDFExc& error) {
        throw EPdfError(error.what());
    }
}

} // namespace qx5
