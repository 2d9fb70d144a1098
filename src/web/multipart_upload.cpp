/*
 * Parses a form upload piece by piece: Write appends to one buffer, and Process runs a state
 * machine over it until it needs more bytes. A part goes from its boundary through its header
 * lines to its data, which is gathered in memory for a field and streamed to a hidden file for an
 * upload. The end of a part adds its line to the result, unless its file name left nothing usable.
 * The caller passes the body in order and then calls Finish, which notices a body that was cut
 * short. Errors in the format go through Fail, which drops the unfinished file and ends the
 * parsing.
 */
#include "web/multipart_upload.h"

#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "web/page_language.h"
#include "web/request_response.h"

#include "foundation/text.h"

namespace qx5 {
namespace {

struct HeaderParam {
    std::string name;
    std::string value;
};

/// Whether the quote at `at` ends a quoted value: only blanks stand between it and the next ";" or the end. Some
/// clients send a quote of a file name unescaped; it then stays part of the name.
bool ClosesQuote(std::string_view text, std::size_t at) {
    const std::size_t next = text.find_first_not_of(" \t", at + 1);
    return next == std::string_view::npos || text[next] == ';';
}

/// The parameters after the first ";" of a header value, quoted values unquoted (RFC 9110, 5.6.6).
std::vector<HeaderParam> ParseHeaderParams(std::string_view text) {
    std::vector<HeaderParam> params;
    std::size_t i = text.find(';');
    while (i != std::string_view::npos && i < text.size()) {
        ++i;
        const std::size_t equals = text.find('=', i);
        const std::size_t semicolon = text.find(';', i);
        // A parameter without "=" is passed over: in "form-data; x; name=a" the ";" after "x"
        // comes before the next "=", so the loop goes on from there. With no ";" left, i becomes
        // npos and the loop ends.
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            i = semicolon;
            continue;
        }
        HeaderParam param{std::string(raw_text::Trim(text.substr(i, equals - i))), {}};
        std::size_t j = equals + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        if (j < text.size() && text[j] == '"') {
            // A backslash is dropped only before a quote, so "C:\tmp\a.txt" keeps its backslashes,
            // which StartData needs to cut the folders off. An unescaped inner quote, as in
            // filename="a"b.txt", gives a"b.txt.
            for (++j; j < text.size(); ++j) {
                if (text[j] == '\\' && j + 1 < text.size() && text[j + 1] == '"') {
                    ++j; // browsers escape a quote in a file name thus
                } else if (text[j] == '"' && ClosesQuote(text, j)) {
                    break;
                }
                param.value += text[j];
            }
            // The search goes on from the closing quote, so a ";" within the quotes does not split
            // the value.
            i = text.find(';', j);
        } else {
            const std::size_t end = text.find(';', j);
            param.value = std::string(raw_text::Trim(text.substr(j, end == std::string_view::npos ? end : end - j)));
            i = end;
        }
        params.push_back(std::move(param));
    }
    return params;
}

EODHTTPException UploadError(const std::string& text) {
    return EODHTTPException(500, text);
}

} // namespace

// The media type before the first ";" is not looked at. A boundary that is empty or longer than
// the 70 characters that MIME allows counts as none.
std::optional<std::string> MultipartUpload::BoundaryOf(std::string_view contentType) {
    for (const HeaderParam& param : ParseHeaderParams(contentType)) {
        if (SameText(param.name, "boundary") && !param.value.empty() && param.value.size() <= 70)
            return param.value;
    }
    return std::nullopt;
}

MultipartUpload::MultipartUpload(std::string boundary, Path uploadFolder, Publisher publish)
    : delimiter_("\r\n--" + boundary), folder_(std::move(uploadFolder)), publish_(std::move(publish)) {
    // The first boundary may stand at the very start, without a line end before it.
    buffer_ = "\r\n";
}

MultipartUpload::~MultipartUpload() {
    Discard();
}

// Closes the file before deleting it, since some platforms refuse to delete an open one. Files of
// earlier parts stay: EndPart clears the hidden name once they have their own.
void MultipartUpload::Discard() {
    file_.reset();
    if (!hidden_.empty()) {
        DeleteFile(hidden_);
        hidden_.clear();
    }
}

// The state is set before the throw, so that a later Write ignores its data and a later Finish
// returns quietly. The error is thrown only this once.
void MultipartUpload::Fail(const std::string& text) {
    Discard();
    state_ = State::Done;
    throw UploadError(text);
}

void MultipartUpload::Write(BytesView data) {
    if (state_ == State::Done)
        return; // what follows the closing boundary does not count
    buffer_.append(data);
    Process();
}

void MultipartUpload::Finish() {
    if (state_ == State::Done && file_ == nullptr && hidden_.empty())
        return;
    if (state_ == State::FileData)
        Fail(TrPage("Unexpected end of source"));
    Fail(TrPage("Unexpected end of poststream."));
}

void MultipartUpload::Process() {
    // Each state either consumes bytes and loops, or returns to wait for the next Write. What it
    // leaves in the buffer is the start of what comes next.
    while (true) {
        switch (state_) {
        case State::Init: {
            const std::size_t at = buffer_.find(delimiter_);
            if (at == std::string::npos) {
                // The preamble is skipped; only a tail that may begin the boundary is kept.
                if (buffer_.size() > delimiter_.size())
                    buffer_.erase(0, buffer_.size() - delimiter_.size());
                return;
            }
            buffer_.erase(0, at + delimiter_.size());
            state_ = State::Part;
            break;
        }
        case State::Part:
            // Two bytes after a boundary decide: "--" closes the body, CR LF opens another part.
            // They may arrive in different pieces.
            if (buffer_.size() < 2)
                return;
            if (buffer_.starts_with("--")) {
                state_ = State::Done;
                buffer_.clear();
                return;
            }
            if (!buffer_.starts_with("\r\n"))
                Fail(TrPage("Error during file upload"));
            buffer_.erase(0, 2);
            // Without this reset, a part that lacks its own Content-Disposition would take over
            // the name of the part before it and pass the check at the end of its head.
            fieldName_.clear();
            fileName_.reset();
            dispositionSeen_ = false;
            state_ = State::Head;
            break;
        case State::Head: {
            const std::size_t end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                // Stops a header line that never ends from growing the buffer without limit.
                if (buffer_.size() > kMaxHeaderLine)
                    Fail(TrPage("Error during file upload"));
                return;
            }
            if (end > kMaxHeaderLine)
                Fail(TrPage("Error during file upload"));
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            if (!line.empty()) {
                if (!ParseHeadLine(line))
                    Fail(TrPage("Error during file upload"));
                break;
            }
            if (!dispositionSeen_ || fieldName_.empty())
                Fail(TrPage("Error during file upload"));
            StartData();
            break;
        }
        case State::FieldData:
        case State::FileData: {
            const std::size_t at = buffer_.find(delimiter_);
            if (at == std::string::npos) {
                // All but a tail that may begin the delimiter goes out now.
                if (buffer_.size() > delimiter_.size()) {
                    // A boundary split over two pieces is still found this way. With the delimiter
                    // CR LF "--ab", 6 bytes, and 10 bytes in the buffer, 4 go out and 6 stay.
                    const std::size_t keep = delimiter_.size();
                    // Emit gets a view into the buffer, so the bytes may be erased only
                    // afterwards.
                    Emit(BytesView(buffer_).substr(0, buffer_.size() - keep));
                    buffer_.erase(0, buffer_.size() - keep);
                }
                return;
            }
            Emit(BytesView(buffer_).substr(0, at));
            buffer_.erase(0, at + delimiter_.size());
            // Emit and EndPart tell a field from a file by the state, so it changes only after
            // both have run.
            EndPart();
            state_ = State::Part;
            break;
        }
        case State::Done: return;
        }
    }
}

// False makes the caller fail the whole upload: a line without a colon, or a disposition other
// than "form-data".
bool MultipartUpload::ParseHeadLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    if (!SameText(raw_text::Trim(line.substr(0, colon)), "Content-Disposition"))
        return true; // Content-Type and the like change nothing here
    const std::string_view value = raw_text::Trim(line.substr(colon + 1));
    if (!SameText(raw_text::Trim(value.substr(0, value.find(';'))), "form-data"))
        return false;
    dispositionSeen_ = true;
    for (const HeaderParam& param : ParseHeaderParams(value)) {
        if (SameText(param.name, "name"))
            fieldName_ = param.value;
        else if (SameText(param.name, "filename"))
            fileName_ = param.value;
    }
    return true;
}

void MultipartUpload::StartData() {
    skip_ = false;
    fieldValue_.clear();
    // An empty file name, as browsers send for a file input with nothing chosen, makes the part a
    // plain field.
    if (!fileName_ || fileName_->empty()) {
        state_ = State::FieldData;
        return;
    }
    state_ = State::FileData;
    // Some browsers send the whole path: only its last part counts.
    std::string name = BytesToUtf8(*fileName_);
    if (const std::size_t cut = name.find_last_of("\\/:"); cut != std::string::npos)
        name.erase(0, cut + 1);
    // "C:\tmp\" leaves no name after the cut. Such a part is read to its end but gets no file, no
    // result line and no number.
    if (name.empty() || name == "." || name == "..") {
        skip_ = true;
        return;
    }
    *fileName_ = SafeFileName(name);
    try {
        ForceDirectories(folder_);
        hidden_ = HiddenTempName(folder_);
        fileBytes_ = 0;
        file_ = std::make_unique<TFileStreamEx>(hidden_, FileMode::CreateNew);
    } catch (const std::exception& error) {
        Fail(Format(Tr("Error creating temporary file: %s"), error.what()));
    }
}

void MultipartUpload::Emit(BytesView data) {
    if (skip_ || data.empty())
        return;
    if (state_ == State::FieldData) {
        // Checked before appending, so a field's value in memory never exceeds 1 MiB; a file's
        // data has no such limit here.
        if (fieldValue_.size() + data.size() > kMaxFieldBytes)
            Fail(TrPage("Error during file upload"));
        fieldValue_.append(data);
        return;
    }
    try {
        file_->Write(data);
        fileBytes_ += static_cast<std::int64_t>(data.size());
    } catch (const std::exception& error) {
        Fail(Format(Tr("Error moving file: \"%s\""), error.what()));
    }
}

void MultipartUpload::EndPart() {
    if (skip_)
        return;
    if (state_ == State::FieldData) {
        lines_.push_back(PercentEncode(fieldName_) + "=" + PercentEncode(fieldValue_));
        return;
    }
    try {
        file_->Sync();
        file_.reset();
        // The move reads the hidden name when it runs, so a publisher has to run it before
        // returning: the name is cleared right after. If either throws, the name is still set and
        // Fail deletes the hidden file.
        const auto rename = [&] { MoveFileReplacing(hidden_, folder_ / *fileName_); };
        if (publish_)
            publish_(fileBytes_, rename);
        else
            rename();
        hidden_.clear();
    } catch (const std::exception& error) {
        Fail(Format(Tr("Error moving file: \"%s\""), error.what()));
    }
    // Numbers start at 0 and count stored files only: a field between two files leaves them
    // "upload_0" and "upload_1".
    lines_.push_back("upload_" + std::to_string(files_++) + "=" + PercentEncode(*fileName_));
}

} // namespace qx5
