/*
 * Adapts the CMS compression functions to the service interface of the filters, handing the result
 * code of decompression back as a plain number.
 */
#include "security/filters/cms_compressor.h"

#include "filterengine/filters/cms_compressor.h"
#include "security/cms/cms_compression.h"

namespace qx5 {
namespace {

class CmsCompressor final : public ICmsCompressor {
public:
    void Compress(Stream& input, Sink& output, const Progress& progress) override {
        CmsCompress(input, output, PositionOnly(progress));
    }

    int Decompress(Stream& input, Sink& output, const Progress& progress) override {
        return static_cast<int>(CmsDecompress(input, output, PositionOnly(progress)));
    }

private:
    static CmsProgress PositionOnly(const Progress& progress) {
        // Holds a reference, so the callback may be used only while the `Compress` or `Decompress`
        // call that made it runs. The total is dropped, as `Progress` takes a position alone.
        return [&progress](std::int64_t position, std::int64_t) { progress(position); };
    }
};

} // namespace

void RegisterCmsCompressor(Services& services) {
    services.Adopt<ICmsCompressor>(std::make_unique<CmsCompressor>());
}

} // namespace qx5
