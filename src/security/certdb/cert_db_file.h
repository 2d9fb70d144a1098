#pragma once

#include "platform/path.h"
#include "security/certdb/cert_item.h"
#include "security/certdb/cert_request.h"

#include <map>

namespace qx5 {

/// What certdb.xml holds: who uses which certificate for what, and the outstanding requests.
struct CertDBContents {
    TCertItemList ownItems;
    std::map<std::string, TCertItemList, std::less<>> partnerItems; ///< by key code
    std::vector<TCertRequest> requests;
};

/// A missing file holds nothing; a damaged one throws.
CertDBContents ReadCertDBFile(const Path& file);
/// Durably, and for the owner only.
void WriteCertDBFile(const Path& file, const CertDBContents& contents);

} // namespace qx5
