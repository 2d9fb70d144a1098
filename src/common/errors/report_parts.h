#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// The named forms of the reports whose parts mean something each: a sender fills the fields that the wording of
/// its code names, and the wording reads them back with `ReportParts::As`, so that neither counts parts.
namespace report {

/// A file that could not be moved to `folder` (`FileMoveError`). `error` is what the move said, where it gave a text;
/// an `errno` travels as the report's number instead.
struct FileMove {
    std::string file;
    std::string folder;
    std::string error;
};

/// What went wrong with a file while it was read, written or coded (`FileAccessError`, `CompressionError`).
struct FileFault {
    std::string file;
    std::string error;
};

/// A file that was stored under another name than the one it came with (`ieLocalFileRenamed`,
/// `AS2RenameToRecevied`).
struct Renamed {
    std::string from;
    std::string to;
};

/// An incoming folder that could not be created, and the system's reason (`NoInDir`).
struct MissingFolder {
    std::string folder;
    std::string reason;
};

/// A partner that called from a number or address that is not among its own (`WrongNumber`).
struct WrongCaller {
    std::string partner;
    std::string address;
};

/// A partner that logged in with a wrong password (`WrongPassword`); `sharedId` where other partners have the
/// same Odette ID, so that the caller may have meant one of them.
struct WrongPassword {
    std::string partner;
    bool sharedId = false;
};

/// The Odette ID that a caller named and no partner has, and the most similar one that a partner has, both as the
/// screens show them (`WrongOdetteID`).
struct UnknownId {
    std::string received;
    std::optional<std::string> similar;
};

/// The connection attempts that a job has used up, and its files that were not sent (`DialLimitReached`), each as
/// `TJobList::GetJobFiles` gives it: the comma text of its virtual and its local name.
struct DialLimit {
    int attempts = 0;
    std::vector<std::string> files;
};

/// The OFTP versions of a refused start: the partner's and the one set for it (`falseSSIDParams_WrongProt`).
struct Versions {
    std::string theirs;
    std::string own;
};

/// The Odette ID that a called partner answered with, and the one expected of it (`falseSSIDParams_WrongSSID`).
struct OtherId {
    std::string received;
    std::string expected;
};

} // namespace report

/// What an `InternalErrors` code or an abort reason names in its report: one text (a message, a file, a partner), or
/// one of the named forms above. Remote screens receive the report as one text whose parts are joined by "|", and
/// take it apart with `Of`; that text stays as it is, since screens of other versions read it too.
class ReportParts {
public:
    ReportParts() = default;
    /// A text of one part, whatever it holds.
    ReportParts(std::string text) { parts_.push_back(std::move(text)); }
    ReportParts(std::string_view text) : ReportParts(std::string(text)) {}
    ReportParts(const char* text) : ReportParts(std::string(text)) {}
    ReportParts(const report::FileMove& move);
    ReportParts(const report::FileFault& fault);
    ReportParts(const report::Renamed& renamed);
    ReportParts(const report::MissingFolder& missing);
    ReportParts(const report::WrongCaller& caller);
    ReportParts(const report::WrongPassword& login);
    ReportParts(const report::UnknownId& unknown);
    ReportParts(const report::DialLimit& limit);
    ReportParts(const report::Versions& versions);
    ReportParts(const report::OtherId& ids);

    /// A report's text as it travelled from a remote engine.
    static ReportParts Of(std::string_view joined);

    /// The text that travels.
    std::string Joined() const;
    /// The report read as the named form `Form`; a text of one part fills the form's first field.
    template <typename Form>
    Form As() const;

    friend bool operator==(const ReportParts&, const ReportParts&) = default;

private:
    explicit ReportParts(std::vector<std::string> parts) : parts_(std::move(parts)) {}
    std::string_view At(std::size_t index) const;
    /// The parts from `index` on, joined again: the last field of a form takes all that follows its bar.
    std::string From(std::size_t index) const;

    std::vector<std::string> parts_;
};

template <>
report::FileMove ReportParts::As() const;
template <>
report::FileFault ReportParts::As() const;
template <>
report::Renamed ReportParts::As() const;
template <>
report::MissingFolder ReportParts::As() const;
template <>
report::WrongCaller ReportParts::As() const;
template <>
report::WrongPassword ReportParts::As() const;
template <>
report::UnknownId ReportParts::As() const;
template <>
report::DialLimit ReportParts::As() const;
template <>
report::Versions ReportParts::As() const;
template <>
report::OtherId ReportParts::As() const;

} // namespace qx5
