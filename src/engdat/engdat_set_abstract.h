#pragma once

#include "engdat/engdat_fields.h"

#include <atomic>
#include <memory>
#include <string>

namespace qx5 {

/// One partner's ENGDAT settings, read and written field by field through the accessors of its version. Where the
/// fields are kept is the business of the derived set, which reads and writes single texts. A set belongs to the thread
/// that uses it; other views of the same store only mark it for reloading.
class TEngDatSetAbstract {
public:
    TEngDatSetAbstract(const TEngDatSetAbstract&) = delete;
    TEngDatSetAbstract& operator=(const TEngDatSetAbstract&) = delete;
    virtual ~TEngDatSetAbstract() = default;

    const std::string& Key() const { return fKey; }
    TEngDatVersion Version() const { return fVersion; }
    TEngdatContact& SDE();
    TEngdatContact& RDE();
    TEngDatEnhanced& Enhanced();
    /// The one file accessor, pointed at the file with this sequence number. Read or write one file whole before
    /// asking for the next.
    virtual TEngdatFile& GetEFC(int sequenceNumber);

    /// Reloads what the set keeps from its store.
    virtual void UpdateFields() = 0;
    /// Changes the version's accessors, which take over the fields in memory. `VUnknown` keeps the accessors.
    virtual void SetVersion(TEngDatVersion version);
    virtual bool isInitialized() const = 0;

    /// What the accessors call: `fragment` is the element below the part that `segment` names.
    virtual void WriteString(std::string_view value, std::string_view fragment, TSegmentType segment) = 0;
    virtual std::string ReadString(std::string_view fragment, TSegmentType segment) = 0;

    virtual void SaveDefault() {}
    virtual void SaveData() { SaveDefault(); }
    virtual void ReloadData() {}

    /// Another view has changed the store: the set reloads before it is next used. Safe from any thread.
    void MarkStale() { stale_ = true; }

protected:
    explicit TEngDatSetAbstract(std::string key, TEngDatVersion version);
    /// Makes the accessors of the version and loads them. Derived sets call it at the end of their constructor,
    /// once their store can be read.
    void Initialize();
    void ReloadIfStale();

    std::string fKey;
    TEngDatVersion fVersion;

private:
    TEngDatAccessors accessors_;
    std::atomic<bool> stale_ = false;
};

/// The store of all partners' sets.
class TEngdatManagerAbstract {
public:
    virtual ~TEngdatManagerAbstract() = default;
    /// A set of the partner's settings in this version, which the caller owns.
    virtual std::unique_ptr<TEngDatSetAbstract> CreateSet(std::string_view key, TEngDatVersion version) = 0;
    virtual void SaveData() = 0;
};

} // namespace qx5
