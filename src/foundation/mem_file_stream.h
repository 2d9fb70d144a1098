#pragma once

#include "platform/file_stream.h"

#include <memory>

namespace qx5 {

/// Room for data of any size: memory up to 512 KiB, and beyond that an owner-only temporary file that ends with it.
class TMemFileStream final : public Stream {
public:
    static constexpr std::int64_t kMemoryLimit = 512 * 1024;

    /// `expectedSize` only saves the start in memory when it is large.
    explicit TMemFileStream(std::int64_t expectedSize = 0);
    /// Works on a file of the caller's, which stays.
    TMemFileStream(const Path& file, FileMode mode);
    /// Works on a stream of the caller's.
    explicit TMemFileStream(std::unique_ptr<Stream> stream) : data_(std::move(stream)) {}
    ~TMemFileStream() override;

    std::size_t ReadSome(std::span<char> buffer) override { return data_->ReadSome(buffer); }
    void Write(BytesView data) override;
    std::int64_t Size() const override { return data_->Size(); }
    std::int64_t Position() const override { return data_->Position(); }
    void Seek(std::int64_t position) override { data_->Seek(position); }
    void SetSize(std::int64_t size) override;

    bool IsTempFile() const { return place_ == Place::TempFile; }
    /// The file that holds the data; empty when none does.
    const Path& FileName() const { return file_; }
    /// Makes the data, wherever it lies, the durable file `destination`, replacing one that is there. The stream then
    /// reads that file from its start.
    void MoveTempFile(const Path& destination);

private:
    enum class Place { Memory, TempFile, Given };

    void MakeRoom(std::int64_t size);

    std::unique_ptr<Stream> data_;
    Place place_ = Place::Given;
    Path file_;
};

} // namespace qx5
