#pragma once

#include "platform/path.h"
#include "platform/stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

class TFileStreamEx;

/// Takes a "multipart/form-data" body (RFC 7578) as it arrives and writes each file part into the upload folder,
/// so that the body is never held in memory. Its result is a line per part, as the body's parameters: "upload_N="
/// and the stored name for a file, "name=value" for a field, each value percent-encoded so that the parameter filter
/// gives it back as it was. A file is written under a hidden name and takes its own only when it is whole; a broken
/// body leaves no file behind.
class MultipartUpload final : public Sink {
public:
    static constexpr std::size_t kMaxHeaderLine = 8 * 1024;
    static constexpr std::size_t kMaxFieldBytes = 1024 * 1024;
    /// Runs `rename`, which gives a whole file of `bytes` bytes its own name; by default at once.
    using Publisher = std::function<void(std::int64_t bytes, const std::function<void()>& rename)>;

    MultipartUpload(std::string boundary, Path uploadFolder, Publisher publish = {});
    ~MultipartUpload() override;
    MultipartUpload(const MultipartUpload&) = delete;
    MultipartUpload& operator=(const MultipartUpload&) = delete;

    /// Throws `EODHTTPException` 500 for a body that breaks the format.
    void Write(BytesView data) override;
    /// After the last bytes: throws unless the closing boundary came.
    void Finish();
    const std::vector<std::string>& Lines() const { return lines_; }

    /// The boundary of a "Content-Type" value, unquoted; none when it has none.
    static std::optional<std::string> BoundaryOf(std::string_view contentType);

private:
    enum class State { Init, Part, Head, FieldData, FileData, Done };
    void Process();
    bool ParseHeadLine(std::string_view line);
    void StartData();
    void Emit(BytesView data);
    void EndPart();
    void Discard();
    [[noreturn]] void Fail(const std::string& text);

    const std::string delimiter_; ///< CR LF "--" boundary
    const Path folder_;
    State state_ = State::Init;
    std::string buffer_;
    // The part being read
    std::string fieldName_;
    std::optional<std::string> fileName_;
    bool dispositionSeen_ = false;
    bool skip_ = false; ///< a part whose data goes nowhere
    std::string fieldValue_;
    const Publisher publish_;
    Path hidden_;
    std::int64_t fileBytes_ = 0;
    std::unique_ptr<TFileStreamEx> file_;
    int files_ = 0;
    std::vector<std::string> lines_;
};

} // namespace qx5
