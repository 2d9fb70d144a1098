#pragma once

#include "platform/error.h"
#include "security/cms/ber.h"

#include <vector>

namespace qx5::ber {

/// The input is no sound BER: it is cut, a length lies, or it is nested or sized beyond reason.
class EBerError : public Exception {
public:
    using Exception::Exception;
};

/// The input is sound so far, but the next element is not the one that belongs there. It has not been consumed.
class EUnexpectedElement : public EBerError {
public:
    EUnexpectedElement() : EBerError("Unexpected element") {}
};

/// Walks through BER from the stream's position on, element by element, in constant memory. Every length is checked
/// against the enclosing elements and the size of the input before it is used.
class Reader {
public:
    /// The most that a value read into memory may hold, unless the caller says otherwise.
    static constexpr std::size_t kMaxSimpleLength = 16000;
    static constexpr std::size_t kMaxDepth = 32;

    explicit Reader(Stream& input);

    /// The identifier of the next element; 0 at the end of the entered element or of the input.
    Id Peek();
    bool AtEnd() { return Peek() == 0; }

    /// Steps into the next element, which must be `id`, a constructed one.
    void Enter(Id id);
    /// Steps into the next element if it is `id`.
    bool TryEnter(Id id);
    /// Steps into the next element, whatever its tag, as long as it is constructed.
    void EnterAny();
    /// Skips what is left of the entered element and steps out of it.
    void Leave();
    /// Steps out of every entered element.
    void LeaveAll();
    void Skip();
    void SkipIf(Id id);

    /// The contents of the next element, which must be `id`, a primitive one.
    Bytes ReadPrimitive(Id id);
    /// A short string that may be primitive (`id`) or in chunks.
    Bytes ReadString(Id id = kOctetString);
    /// None when the value is negative or too large.
    std::optional<int> ReadInteger();
    /// In dotted form.
    std::string ReadObjectId();
    /// The whole encoding of the next element, header included.
    Bytes ReadEncoded(std::size_t limit = kMaxSimpleLength);

    std::int64_t Position() const { return bufferStart_ + static_cast<std::int64_t>(next_); }
    std::int64_t InputSize() const { return inputSize_; }

private:
    friend class StringSource;

    struct ElementHeader {
        Id id;
        std::optional<std::int64_t> length; ///< none when indefinite
    };
    struct Level {
        std::int64_t limit; ///< where it ends; for an indefinite length, where the enclosing one does
        bool indefinite;
    };

    void Expect(Id id);
    ElementHeader ReadHeader();
    std::optional<std::int64_t> ReadLength();
    void Push(const ElementHeader& header);
    std::int64_t Limit() const { return levels_.empty() ? inputSize_ : levels_.back().limit; }
    std::uint8_t PeekByte();
    std::uint8_t ReadByte();
    void ReadBytes(std::span<char> target);
    void MoveTo(std::int64_t position);
    void Fill();

    Stream& input_;
    const std::int64_t inputSize_;
    std::vector<Level> levels_;
    Bytes buffer_;
    std::int64_t bufferStart_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
};

/// The bytes of the reader's next element, a string of any size, whether primitive or in (nested) chunks.
/// When it has ended, the reader stands behind the string.
class StringSource final : public Source {
public:
    /// `id` is the identifier of the primitive form.
    explicit StringSource(Reader& reader, Id id = kOctetString);

    std::size_t ReadSome(std::span<char> buffer) override;
    bool AtEnd() { return !FindData(); }
    /// Moves to the end, checking the chunks without reading them.
    void SkipRest();

private:
    void Open();
    bool FindData();

    Reader& reader_;
    const std::size_t outerDepth_;
    std::int64_t left_ = 0; ///< of the current chunk
};

} // namespace qx5::ber
