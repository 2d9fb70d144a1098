#pragma once

#include "filterengine/filters/cms_compressor.h"
#include "filterengine/model/filter_object.h"

namespace qx5 {

/// What the two compression filters share. The metadata "GZip" tells them whether there is anything to do.
class CompressionFilter : public TFilterObject {
protected:
    using TFilterObject::TFilterObject;

    /// Null for plain gzip.
    ICmsCompressor* Cms() const;
    /// Starts the progress, in steps of `stepSize` bytes of the input, and gives what reports it.
    ICmsCompressor::Progress StartProgress(std::int64_t stepSize);

private:
    PropertyTable Properties() override { return {Optional("UseCMS", useCms_)}; }
    bool ValidateProperties() override { return !useCms_ || Cms(); }

    bool useCms_ = false;
};

class TFilter_GZip final : public CompressionFilter {
public:
    TFilter_GZip() : CompressionFilter({"GZip", "GZIP"}) {}

private:
    TFilterResult Execute() override;
    std::unique_ptr<Stream> Compress();
};

/// Takes gzip and zlib streams. What it cannot unpack leaves by ERROR, with the OFTP reason code 32.
class TFilter_GUnZip final : public CompressionFilter {
public:
    TFilter_GUnZip() : CompressionFilter({"GUnZip", "GUNZIP"}) {}

private:
    TFilterResult Execute() override;
    int Decompress(Sink& output);
    TFilterResult Fail(const std::string& text);
};

} // namespace qx5
