/*
 * Creates a random key file once and reads it back with a check of its length. Key does not create
 * the file, so EnsureKey has to come first on a new installation.
 */
#include "platform/system/data_protection.h"

#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

Bytes DataProtection::Key() const {
    // One byte more than a key is asked for, so that a file that is too long is noticed as well.
    Bytes key = TFileStreamEx(keyFile_).ReadUpTo(kAes256KeySize + 1);
    if (key.size() != kAes256KeySize)
        throw EDamagedStateFile(keyFile_, Format(Tr("The file \"%s\" is damaged."), keyFile_));
    return key;
}

void DataProtection::EnsureKey() const {
    if (!FileExists(keyFile_)) {
        ForceDirectories(keyFile_.parent_path());
        DurableFile file(keyFile_, FileRights::OwnerOnly);
        file.Write(RandomBytes(kAes256KeySize));
        std::ignore = file.CommitNoReplace(); // when another process was quicker, its key counts
    }
}

} // namespace qx5
