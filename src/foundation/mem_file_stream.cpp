#include "foundation/mem_file_stream.h"

#include "platform/durable_file.h"
#include "platform/files.h"

namespace qx5 {
namespace {

std::unique_ptr<TFileStreamEx> NewTempFile() {
    try {
        return std::make_unique<TFileStreamEx>(SystemTempName("vm"), FileMode::CreateNew, FileRights::OwnerOnly);
    } catch (const EFCreateError& error) {
        throw EOSError("GetTempFileName failed", error.Code());
    }
}

void Discard(const Path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

/// Gives a temporary file the rights that a file created at `destination` would have, and moves it there.
void Publish(TFileStreamEx& temporary, const Path& destination) {
    const DurableFile sample(destination);
    std::filesystem::permissions(temporary.FileName(), std::filesystem::status(sample.FileName()).permissions());
    temporary.Sync();
    MoveFileReplacing(temporary.FileName(), destination);
}

} // namespace

TMemFileStream::TMemFileStream(std::int64_t expectedSize)
    : data_(std::make_unique<MemoryStream>()), place_(Place::Memory) {
    MakeRoom(expectedSize);
}

TMemFileStream::TMemFileStream(const Path& file, FileMode mode)
    : data_(std::make_unique<TFileStreamEx>(file, mode)), file_(file) {}

TMemFileStream::~TMemFileStream() {
    if (IsTempFile())
        Discard(file_);
}

void TMemFileStream::MakeRoom(std::int64_t size) {
    if (place_ != Place::Memory || size <= kMemoryLimit)
        return;
    auto file = NewTempFile();
    try {
        file->Write(static_cast<MemoryStream&>(*data_).Data());
    } catch (const EOSError&) {
        Discard(file->FileName());
        throw;
    }
    file->Seek(Position());
    file_ = file->FileName();
    data_ = std::move(file);
    place_ = Place::TempFile;
}

void TMemFileStream::Write(BytesView data) {
    MakeRoom(Position() + std::ssize(data));
    data_->Write(data);
}

void TMemFileStream::SetSize(std::int64_t size) {
    MakeRoom(size);
    data_->SetSize(size);
}

void TMemFileStream::MoveTempFile(const Path& destination) {
    if (IsTempFile()) {
        Publish(static_cast<TFileStreamEx&>(*data_), destination);
    } else {
        DurableFile output(destination);
        Seek(0);
        CopyStream(*data_, output);
        output.Commit();
    }
    place_ = Place::Given;
    file_ = destination;
    data_ = std::make_unique<TFileStreamEx>(destination);
}

} // namespace qx5
