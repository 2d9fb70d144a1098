#pragma once

#include "security/cms/ber_reader.h"
#include "security/cms/cms_result.h"

namespace qx5 {

/// Reads CMS compressed data (RFC 3274) of any size, leaving the content in the input.
class TCMSMessage {
public:
    /// Checks the message at the position of `input`, which must then outlive this object unchanged.
    /// Only a failure of the stream itself throws.
    CmsResult LoadFromStream(Stream& input);

    /// The zlib stream inside a message that has loaded.
    Source& CompressedStream() { return content_.value(); }

private:
    std::optional<ber::Reader> reader_;
    std::optional<ber::StringSource> content_;
};

/// Wraps the zlib stream that is written to it as CMS compressed data with indefinite lengths.
class CompressedDataWriter final : public Sink {
public:
    explicit CompressedDataWriter(Sink& target);

    void Write(BytesView compressed) override;
    /// Ends the message.
    void Finish();

private:
    void EndChunk();

    Sink& target_;
    ber::Frame frame_;
    Bytes pending_; ///< what is ready for the target, gathered into large writes
    Bytes chunk_;
    bool firstChunk_ = true;
};

} // namespace qx5
