#pragma once

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace qx5 {

/// The base of our exceptions. Its text is UTF-8 and fit for an operator to read.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A state file that cannot be read. Where the program cannot do without it, its start ends, the file is left as it
/// is for the operator to restore, and starting again would not help.
class EDamagedStateFile : public Exception {
public:
    EDamagedStateFile(std::filesystem::path file, const std::string& what) : Exception(what), file_(std::move(file)) {}
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

/// Whose fault a failure is: the partner's (what it sent or refused; a retry or the partner may mend it), a local
/// one (disk, permission, setting; the operator must act), or a bug (an invariant of our own code broke).
enum class TFaultGrade { Peer, Local, Bug };

/// What a partner sent or refused.
class EPeerFault : public Exception {
public:
    using Exception::Exception;
};

/// The grade of an exception by its kind: a partner's fault where one was thrown as such; a bug for the standard
/// library's logic errors and for anything that is none of our exceptions, of the system's or of a library's
/// run-time failures; a local fault otherwise.
TFaultGrade GradeOf(const std::exception& error);

/// A text that is not the number or date it should be.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

/// A stream that ended too soon or cannot do what was asked.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

/// A failed system call.
class EOSError : public Exception {
public:
    /// The text is `action`, followed by the system's words for `code`.
    explicit EOSError(const std::string& action, int code = errno);

    int Code() const { return code_; }

private:
    int code_;
};

/// The system's words for an `errno` value.
std::string SysErrorMessage(int code);

/// Whether an `errno` value says that there is no room left: the disk, the quota or the file size allowed is full.
bool IsOutOfSpace(int code);
/// Whether the exception is a failed system call that says so.
bool IsOutOfSpace(const std::exception& error);

/// The exception's class, without namespaces.
std::string ClassName(const std::exception& error);
/// The same for any class: its name without namespaces.
std::string TypeName(const std::type_info& type);

/// "[class] text", as the log shows an exception.
std::string Describe(const std::exception& error);

} // namespace qx5
