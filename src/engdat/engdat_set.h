#pragma once

#include "engdat/engdat_set_abstract.h"
#include "partners/partner_services.h"
#include "platform/xml/xml.h"

#include <atomic>

namespace qx5 {

class TEngdatManager;

/// A partner's settings as the store keeps them.
class TEngDatSet final : public TEngDatSetAbstract, public IEngDatSet {
public:
    TEngDatSet(TEngdatManager& manager, std::string key, TEngDatVersion version);
    ~TEngDatSet() override;

    /// Reloads the contacts, the template file description and the enhanced settings. A partner without a sender
    /// contact shows the own default sender.
    void UpdateFields() override;
    /// From an inactive version on, the default sender becomes the partner's own.
    void SetVersion(TEngDatVersion version) override;
    bool isInitialized() const override { return true; }
    void WriteString(std::string_view value, std::string_view fragment, TSegmentType segment) override;
    std::string ReadString(std::string_view fragment, TSegmentType segment) override;
    /// This sender becomes the default of every partner without one.
    void SaveDefault() override;
    void SaveData() override;
    void Save() override { SaveData(); }

    /// The start of a send job's document, with this set's version.
    XmlDocument CloneXMLData(bool includeEFC) const;
    XmlDocument CloneEFCXML() const;

private:
    friend class TEngdatManager;

    std::string FullPath(std::string_view fragment, TSegmentType segment) const;
    std::string DefaultSender() const;

    std::atomic<TEngdatManager*> manager_;
};

} // namespace qx5
