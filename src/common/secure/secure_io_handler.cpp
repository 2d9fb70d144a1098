#include "common/secure/secure_io_handler.h"

#include "common/secure/secure_storage.h"
#include "foundation/text.h"

namespace qx5 {

AnsiString TSecureIOHandler::StoredName(std::string_view name) const {
    return ToAnsi(TSecureStorageManager::HexHashSHA1(UpperCase(name)));
}

AnsiString TSecureIOHandler::StoredValue(const SettingChange& change) const {
    return ToAnsi(SSM().Encrypt(change.value.AsString()));
}

std::string TSecureIOHandler::PlainValue(AnsiView stored) const {
    return SSM().Decrypt(AsBytes(stored));
}

} // namespace qx5
