#pragma once

#include "platform/error.h"

namespace qx5 {

/// A table that is missing, damaged or asked for something it cannot do.
class EDataBaseError : public Exception {
public:
    using Exception::Exception;
};

/// A table file that is no dBase table, or not whole.
class EDataBaseDamaged : public EDataBaseError {
public:
    EDataBaseDamaged(std::filesystem::path file, const std::string& what)
        : EDataBaseError(what), file_(std::move(file)) {}
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

/// A statement that does not parse, or does not fit its table.
class ESQLError : public EDataBaseError {
public:
    using EDataBaseError::EDataBaseError;
};

} // namespace qx5
