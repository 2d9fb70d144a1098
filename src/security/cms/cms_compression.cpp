/*
 * Connects the zlib streams to the CMS envelope, block by block, so that neither side has to be
 * held in memory.
 */
#include "security/cms/cms_compression.h"

#include "platform/compression.h"
#include "security/cms/cms_message.h"
#include "security/cms/cms_syntax.h"

namespace qx5 {

void CmsCompress(Stream& input, Sink& output, const CmsProgress& progress) {
    CompressedDataWriter envelope(output);
    DeflateSink deflate(envelope, CompressionFormat::Zlib);
    cms::CopyContent(input, deflate, progress);
    // This order matters: the compressor hands its last bytes to the envelope, which can only then
    // be closed.
    deflate.Finish();
    envelope.Finish();
}

CmsResult CmsDecompress(Stream& input, Sink& output, const CmsProgress& progress) {
    TCMSMessage message;
    if (const CmsResult result = message.LoadFromStream(input); result != CmsResult::Ok)
        return result;
    InflateSource inflate(message.CompressedStream());
    // Progress follows the packed input, as the unpacked size is not known.
    cms::CopyContent(
        inflate, output, progress, [&] { return input.Position(); }, input.Size());
    return CmsResult::Ok;
}

} // namespace qx5
