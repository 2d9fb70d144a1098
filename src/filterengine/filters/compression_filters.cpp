#include "filterengine/filters/compression_filters.h"

#include "common/errors/fault_report.h"
#include "common/errors/security_errors.h"
#include "foundation/numbers.h"
#include "platform/clock.h"
#include "platform/compression.h"
#include "platform/scope_exit.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using enum TFilterResult;

constexpr std::int64_t kCompressStep = 61440;
constexpr std::int64_t kDecompressStep = 65535;

/// The sizes are for the debug log only.
void LogDone(const std::string& brief, const std::string& detailed, std::int64_t before, std::int64_t after) {
    SysWatch().Status(SysWatch().MLevel() == 0 ? brief
                                               : Format(detailed, FileSizeToString(before), FileSizeToString(after)));
}

} // namespace

ICmsCompressor* CompressionFilter::Cms() const {
    return useCms_ ? FindService<ICmsCompressor>() : nullptr;
}

ICmsCompressor::Progress CompressionFilter::StartProgress(std::int64_t stepSize) {
    SysWatch().ProgressInit(GetInputItem().GetDataSize() / stepSize);
    return [this, stepSize, reported = std::int64_t{0}](std::int64_t position) mutable {
        CheckCancelled();
        if (position / stepSize != reported)
            SysWatch().ProgressTo(reported = position / stepSize);
    };
}

TFilterResult TFilter_GZip::Execute() {
    if (GetInputItem().metaData.GetValue("GZip") == "1") {
        PassThrough();
        return frOK;
    }
    std::unique_ptr<Stream> output;
    try {
        output = Compress();
    } catch (const EFilterCancelled&) {
        throw;
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Error compressing data: [%s] %s"), GradeTag(error), error.what()));
        return frError;
    }
    LogDone(Tr("Data compressed"), Tr("Data compressed (original size: %s, compressed size: %s)"),
            GetInputItem().GetDataSize(), output->Size());
    PassData(std::move(output)).metaData.SetValue("GZip", "1");
    return frOK;
}

std::unique_ptr<Stream> TFilter_GZip::Compress() {
    auto output = NewDataStream();
    const auto progress = StartProgress(kCompressStep);
    if (ICmsCompressor* cms = Cms())
        cms->Compress(InputData(), *output, progress);
    else
        ZCompressStreamGEx(InputData(), *output, CompressionFormat::Gzip,
                           {.modified = Now().ToSystemUtc(), .operatingSystem = 0}, progress);
    SysWatch().ProgressMax();
    return output;
}

TFilterResult TFilter_GUnZip::Execute() {
    if (GetInputItem().metaData.GetValue("GZip") == "0") {
        PassThrough();
        return frOK;
    }
    std::unique_ptr<Stream> output;
    try {
        output = NewDataStream();
        if (const int code = Decompress(*output); code != 0)
            return Fail(Format("%s (%s)", Tr("A CMS envelope error occurred during decompression"),
                               SecurityErrorToText(code, SecurityMode::DecryptOrVerify)));
    } catch (const EFilterCancelled&) {
        throw;
    } catch (const std::exception& error) {
        return Fail(Format("%s: %s", Tr("An error occurred during decompression"), error.what()));
    }
    LogDone(Tr("Data decompressed"), Tr("Data decompressed (compressed size: %s, decompressed size: %s)"),
            GetInputItem().GetDataSize(), output->Size());
    PassData(std::move(output)).metaData.SetValue("GZip", "0");
    return frOK;
}

int TFilter_GUnZip::Decompress(Sink& output) {
    const auto progress = StartProgress(kDecompressStep);
    const ScopeExit endProgress([] { SysWatch().ProgressMax(); });
    Stream& input = InputData();
    if (ICmsCompressor* cms = Cms())
        return cms->Decompress(input, output, progress);
    InflateSource inflate(input);
    Bytes block(kStreamBlockSize, '\0');
    while (const std::size_t count = inflate.Read(block)) {
        output.Write({block.data(), count});
        progress(input.Position());
    }
    return 0;
}

TFilterResult TFilter_GUnZip::Fail(const std::string& text) {
    SysWatch().Error(text);
    PassErrorCopy().metaData.AddMetaData({{"Error", "32"}, {"ErrorText", "Unable to decompress data"}});
    ReleaseInputs();
    return frError;
}

} // namespace qx5
