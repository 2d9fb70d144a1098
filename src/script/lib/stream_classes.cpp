#include "script/lib/sections.h"

#include "platform/file_stream.h"
#include "script/lib/file_routines.h"
#include "script/stream_object.h"

namespace qx5::script {
namespace {

/// A stream in memory may grow only as far as a string may.
void CheckRoom(const Stream& stream, std::int64_t size) {
    if (dynamic_cast<const MemoryStream*>(&stream))
        CheckedLength(size);
}

void Seek(Stream& stream, std::int64_t position) {
    if (position < 0)
        throw EStreamError("Invalid stream position");
    CheckRoom(stream, position);
    stream.Seek(position);
}

std::int64_t SeekFrom(Stream& stream, std::int64_t offset, int origin) {
    const std::int64_t base = origin == 1 ? stream.Position() : origin == 2 ? stream.Size() : 0;
    Seek(stream, base + std::min(offset, INT64_MAX - base));
    return stream.Position();
}

void SetSize(Stream& stream, std::int64_t size) {
    CheckRoom(stream, size);
    stream.SetSize(size);
    stream.Seek(std::min(stream.Position(), size));
}

AnsiString ReadString(Stream& stream, std::int64_t count) {
    return AnsiString(AsAnsi(stream.ReadUpTo(CheckedLength(std::min(count, stream.Size())))));
}

/// Overwrites the start of the buffer, which grows where it is too short.
std::int64_t Read(Stream& stream, Value& buffer, int count) {
    const AnsiString data = ReadString(stream, count);
    buffer.OwnString().replace(0, data.size(), data);
    return std::ssize(data);
}

void ReadBuffer(Stream& stream, Value& buffer, int count) {
    if (Read(stream, buffer, count) < count)
        throw EStreamError("Stream read error");
}

void WriteString(Stream& stream, AnsiView text) {
    CheckRoom(stream, stream.Position() + std::ssize(text));
    stream.Write(AsBytes(text));
}

std::int64_t Write(Stream& stream, AnsiView buffer, int count) {
    const AnsiView data = buffer.substr(0, static_cast<std::size_t>(std::max(count, 0)));
    WriteString(stream, data);
    return std::ssize(data);
}

void WriteBuffer(Stream& stream, AnsiView buffer, int count) {
    if (count > std::ssize(buffer))
        throw EStreamError("Stream write error");
    Write(stream, buffer, count);
}

/// A count of 0 copies the whole source.
std::int64_t CopyFrom(Stream& stream, Stream& source, std::int64_t count) {
    if (count <= 0) {
        source.Seek(0);
        count = source.Size();
    }
    if (count > source.Size() - source.Position())
        throw EStreamError("Stream read error");
    CheckRoom(stream, stream.Position() + count);
    return CopyStream(source, stream, count);
}

void Load(Stream& stream, Stream& source) {
    if (&stream == &source)
        return;
    SetSize(stream, 0);
    CopyFrom(stream, source, 0);
    stream.Seek(0);
}

void Save(Stream& stream, Stream& target) {
    const std::int64_t position = stream.Position();
    CopyFrom(target, stream, 0);
    stream.Seek(position);
}

AnsiString DataString(Stream& stream) {
    MemoryStream copy;
    Save(stream, copy);
    return AnsiString(AsAnsi(copy.Data()));
}

std::shared_ptr<StreamObject> InMemory(AnsiView data) {
    return std::make_shared<StreamObject>(std::make_unique<MemoryStream>(Bytes(AsBytes(data))));
}

std::shared_ptr<StreamObject> OpenFile(AnsiView name, int mode) {
    constexpr int kCreate = 0xFF00;
    constexpr int kWrite = 3;
    const FileMode access = (mode & kCreate) == kCreate ? FileMode::Create
                            : mode & kWrite             ? FileMode::ReadWrite
                                                        : FileMode::Read;
    return std::make_shared<StreamObject>(std::make_unique<TFileStreamEx>(PathOf(name), access));
}

void AddStream(Library& library) {
    library.Declare(R"(
        const
            soFromBeginning = 0; soFromCurrent = 1; soFromEnd = 2; soBeginning = 0; soCurrent = 1; soEnd = 2;
            fmCreate = $FFFF; fmOpenRead = 0; fmOpenWrite = 1; fmOpenReadWrite = 2;
            fmShareCompat = 0; fmShareExclusive = $10; fmShareDenyWrite = $20; fmShareDenyRead = $30;
            fmShareDenyNone = $40;)");
    auto stream = library.AddClass("TStream", "TObject");
    stream.Method("function Read(var Buffer: String; Count: Integer): Integer", Read);
    stream.Method("procedure ReadBuffer(var Buffer: String; Count: Integer)", ReadBuffer);
    stream.Method("function Write(const Buffer: String; Count: Integer): Integer", Write);
    stream.Method("procedure WriteBuffer(const Buffer: String; Count: Integer)", WriteBuffer);
    stream.Method("function Seek(Offset: Int64; Origin: Word): Int64", SeekFrom);
    stream.Method("function CopyFrom(Source: TStream; Count: Int64): Int64", CopyFrom);
    stream.Property(
        "function Position: Int64", [](Stream& self) { return self.Position(); }, Seek);
    stream.Property(
        "function Size: Int64", [](Stream& self) { return self.Size(); }, SetSize);
}

void AddMemoryStreams(Library& library) {
    auto memory = library.AddClass("TMemoryStream", "TStream");
    memory.Constructor("procedure Create", [] { return InMemory({}); });
    memory.Method("procedure Clear", [](Stream& self) { SetSize(self, 0); });
    memory.Method("procedure SetSize(NewSize: Int64)", SetSize);
    memory.Method("procedure LoadFromStream(Stream: TStream)", Load);
    memory.Method("procedure SaveToStream(Stream: TStream)", Save);
    memory.Method("procedure LoadFromFile(const FileName: String)", [](Stream& self, AnsiView name) {
        TFileStreamEx file(PathOf(name));
        Load(self, file);
    });
    memory.Method("procedure SaveToFile(const FileName: String)", [](Stream& self, AnsiView name) {
        TFileStreamEx file(PathOf(name), FileMode::Create);
        Save(self, file);
    });

    auto text = library.AddClass("TStringStream", "TMemoryStream");
    text.Constructor("procedure Create(const AString: String = '')", InMemory);
    text.Method("function ReadString(Count: Integer): String", ReadString);
    text.Method("procedure WriteString(const AString: String)", WriteString);
    text.Property("function DataString: String", DataString);
}

} // namespace

void AddStreamClasses(Library& library) {
    AddStream(library);
    AddMemoryStreams(library);
    library.AddClass("TFileStream", "TStream")
        .Constructor("procedure Create(const FileName: String; Mode: Word)", OpenFile);
}

} // namespace qx5::script
