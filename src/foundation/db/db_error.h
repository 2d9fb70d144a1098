#pragma once

#include "platform/error.h"

namespace qx5 {

/// A table that is missing, damaged or asked for something it cannot do.
class EDataBaseError : public Exception {
public:
    using Exception::Exception;
};

/// A statement that does not parse, or does not fit its table.
class ESQLError : public EDataBaseError {
public:
    using EDataBaseError::EDataBaseError;
};

} // namespace qx5
