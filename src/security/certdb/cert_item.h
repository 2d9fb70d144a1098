#pragma once

#include "security/certdb/cert_reference.h"

namespace qx5 {

/// The certificates of one transport, for one own Odette ID or for one partner.
struct TCertItem {
    /// The reference to this very certificate, or null.
    TCertReference* FindCert(const Certificate& certificate);
    /// The reference that stands for the same as `reference`, or null.
    TCertReference* FindCertRef(const TCertReference& reference);
    /// Adds the reference, or its purposes to the one that stands for the same. Gives the one in the item.
    TCertReference& Merge(const TCertReference& reference);
    void Merge(const TCertItem& other);
    /// A copy with the references that have one of `usages`, cut down to them, and perhaps those that have none at all.
    TCertItem Clone(TCertUsageSet usages, bool allowEmptyUsage) const;

    bool operator==(const TCertItem&) const = default;

    std::string name;
    int mandantIdx = 0; ///< the index of the own Odette ID; 0 in a partner's items
    TCertRefList refs;
};

/// Items, told apart by name, in any letter case, and client index.
class TCertItemList {
public:
    /// Null when there is none.
    const TCertItem* GetCertItem(std::string_view name, int mandantIdx = 0) const;
    /// Makes the item when there is none.
    TCertItem& Force(std::string_view name, int mandantIdx = 0);
    /// Throws when there is one of that name and index.
    void AddCertItem(TCertItem item);
    void ReplaceCertItem(std::string_view name, TCertItem item, int mandantIdx = 0);
    /// The first reference to the certificate in any item, or null.
    TCertReference* FindCertRef(const Certificate& certificate);

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TCertItem> items_;
};

} // namespace qx5
