#include "security/certdb/cert_paths.h"

#include "common/folders/dir_manager.h"
#include "foundation/text.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/validation/cert_texts.h"

namespace qx5 {

Path OwnCertPath() {
    return DirMan().MakeFolder(kOwnCertFolder);
}

Path PartnerCertPath() {
    return DirMan().MakeFolder(kPartnerCertFolder);
}

Path LocateRenaming(std::string_view file, std::string_view misspelt) {
    const Path current = DirMan().Locate(file);
    const Path old = DirMan().Locate(misspelt);
    if (!FileExists(current) && FileExists(old)) {
        std::error_code ignored;
        std::filesystem::rename(old, current, ignored);
    }
    return current;
}

std::string FilenameFromCert(const Certificate& certificate) {
    const std::string name = Format("%s-%s-%s.cer", certificate.Subject().CommonName(),
                                    certificate.Issuer().CommonName(), HexDump(certificate.SerialNumber()));
    // A slash in a common name is no folder, and what stands before it must not be dropped as one.
    return SafeFileName(ReplaceAll(ReplaceAll(name, "/", "_"), "\\", "_"));
}

} // namespace qx5
