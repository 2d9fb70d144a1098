/*
 * Derives a certificate file's full path from its type and bare name, and ties its command to a
 * virtual name through the enum value as index into `ReservedNames`. The constructor that takes a
 * name looks the command up first and then delegates to the other, so both set the same name and
 * time.
 */
#include "jobs/files/file_line_cert.h"

#include "common/product/internal_names.h"
#include "foundation/text.h"
#include "jobs/files/file_list.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_paths.h"

namespace qx5 {
namespace {

Path CertFile(TFileLineCertType type, const Path& fileName) {
    return (type == TFileLineCertType::ownCert ? OwnCertPath() : PartnerCertPath()) / fileName.filename();
}

// The search skips index 0, so the name of `ignore` is never accepted. The position becomes the
// command: a match at index 2 gives `certDeliver`, so table and enum must keep the same order.
TFileLineCertCmd CommandNamed(std::string_view virtualName) {
    const auto found = std::find(ReservedNames.begin() + 1, ReservedNames.end(), virtualName);
    if (found == ReservedNames.end())
        throw Exception(Format(Tr("Invalid virtual filename: \"%s\""), Trim(virtualName)));
    return static_cast<TFileLineCertCmd>(found - ReservedNames.begin());
}

} // namespace

TFileLineCert::TFileLineCert(TFileLineCertType type, TGPID gpid, const Path& fileName, TFileLineCertCmd command)
    : TFileLine(CertFile(type, fileName),
                gpid != 0 ? gpid : TFileList::GetNewUniqueFileID(CertFile(type, fileName), 0)),
      type_(type), command_(command) {
    SetVirtualFileName(ReservedNames.at(static_cast<std::size_t>(command)));
    SetDateTime(Now());
}

TFileLineCert::TFileLineCert(TFileLineCertType type, TGPID gpid, std::string_view virtualName, const Path& fileName)
    : TFileLineCert(type, gpid, fileName, CommandNamed(virtualName)) {}

std::unique_ptr<TFileLine> TFileLineCert::Clone() const {
    // The constructor runs again, so the clone sets the time anew; a nonzero id is passed on and
    // no new one drawn.
    auto clone = std::make_unique<TFileLineCert>(type_, GID(), FullFileName(), command_);
    clone->userObject = userObject;
    clone->sha1 = sha1;
    return clone;
}

std::optional<FixedFileName> TFileLineCert::FixedName() const {
    return std::nullopt;
}

} // namespace qx5
