#pragma once

#include "platform/stream.h"
#include "script/host_object.h"
#include "script/program.h"

namespace qx5::script {

/// A `TStream`.
class StreamObject : public HostObject {
public:
    explicit StreamObject(std::unique_ptr<Stream> stream) : owned_(std::move(stream)), stream_(owned_.get()) {}
    /// Freeing the object leaves `stream` alone.
    explicit StreamObject(Stream& stream) : stream_(&stream) {}

    Stream& Get() const { return *stream_; }

private:
    void Release() override { owned_.reset(); }

    std::unique_ptr<Stream> owned_;
    Stream* stream_;
};

/// Lends a stream of the host to a script, as a `TMemoryStream`, whose methods work on any stream. If the script keeps
/// it beyond the loan, it finds a freed object.
class StreamLoan {
public:
    StreamLoan(const Program& program, Stream& stream);
    StreamLoan(const StreamLoan&) = delete;
    StreamLoan& operator=(const StreamLoan&) = delete;
    ~StreamLoan() { object_.AsObject()->Free(); }

    const Value& Object() const { return object_; }

private:
    Value object_;
};

} // namespace qx5::script
