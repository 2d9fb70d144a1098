#pragma once

#include "engdat/engdat_types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Typed access to the parts of an ENGDAT setting: the two contacts, the enhanced settings and one file description.
// Each keeps its fields in memory and writes a change through to the set that owns it.

namespace qx5 {

class TEngDatSetAbstract;

/// The fields of one part of a set, as a list of texts that reads and writes as one comma list.
class TEngDatFieldGroup {
public:
    TEngDatFieldGroup(const TEngDatFieldGroup&) = delete;
    TEngDatFieldGroup& operator=(const TEngDatFieldGroup&) = delete;
    virtual ~TEngDatFieldGroup() = default;

    /// Empty for an index out of range.
    const std::string& GetField(int index) const;
    /// Keeps the value and writes it through; an empty value clears the field.
    void SetField(int index, std::string_view value);
    /// The fields as one comma list; items with blanks, control characters, commas or quotes are quoted.
    std::string GetAsString() const;
    /// Each entry of the comma list becomes the field at its place and is written through. A short list clears the
    /// fields after it; a list longer than the fields is refused before anything is stored.
    void SetAsString(std::string_view text);
    bool IsEmpty() const;
    int FieldCount() const { return static_cast<int>(fItems.size()); }

    /// Reloads the fields that this version keeps from the store.
    virtual void updateFields() = 0;

    const std::vector<std::string>& Items() const { return fItems; }
    /// Takes the fields of an accessor of another version, without writing them.
    void AssignItems(const std::vector<std::string>& items);

protected:
    TEngDatFieldGroup(TEngDatSetAbstract& parent, TSegmentType segment, int fieldCount);

    /// The element of field `index` below this part, as the set expects it.
    virtual std::string Fragment(int index) const = 0;
    /// Stores the entries of a comma list in memory.
    void StoreList(std::string_view text);
    /// Reads the fields for which `loads` holds.
    template <typename Predicate>
    void LoadFields(Predicate loads) {
        for (int index = 0; index < FieldCount(); ++index)
            if (loads(index))
                Load(index);
    }

    TEngDatSetAbstract& fParentSet;
    TSegmentType fType;

private:
    void Load(int index);

    std::vector<std::string> fItems;
};

/// The comma list split into exactly `fieldCount` entries, padded with empty ones. Throws `EConvertError` for a
/// longer list.
std::vector<std::string> SplitFieldList(std::string_view text, int fieldCount);

/// The sender's or the receiver's contact.
class TEngdatContact : public TEngDatFieldGroup {
public:
    TEngdatContact(TEngDatSetAbstract& parent, TSegmentType type);

    TSegmentType ContactType() const { return fType; }
    /// Takes the comma list into memory only, without writing it.
    void SetDefault(std::string_view text) { StoreList(text); }

protected:
    std::string Fragment(int index) const override;
};

/// Versions 1 and 2 leave out the contact person's routing and names, version 3 the codes, telex and teletex.
class TEngdatContactV1 : public TEngdatContact {
public:
    using TEngdatContact::TEngdatContact;
    void updateFields() override;
};

class TEngdatContactV2 : public TEngdatContactV1 {
public:
    using TEngdatContactV1::TEngdatContactV1;
    void updateFields() override;
};

class TEngdatContactV3 : public TEngdatContact {
public:
    using TEngdatContact::TEngdatContact;
    void updateFields() override;
};

/// Header and naming options: one per partner, shared by all versions.
class TEngDatEnhanced : public TEngDatFieldGroup {
public:
    explicit TEngDatEnhanced(TEngDatSetAbstract& parent);

    const std::string& GetField(EnhancedField field) const { return TEngDatFieldGroup::GetField(Index(field)); }
    void SetField(EnhancedField field, std::string_view value) { TEngDatFieldGroup::SetField(Index(field), value); }
    using TEngDatFieldGroup::GetField;
    using TEngDatFieldGroup::SetField;

    /// Flags read as true exactly when they are "true"; false is written as no value.
    bool UseGalia() const { return GetField(EnhancedField::UseGalia) == "true"; }
    void SetUseGalia(bool use) { SetFlag(EnhancedField::UseGalia, use); }
    bool UseGZip() const { return GetField(EnhancedField::UseGZip) == "true"; }
    void SetUseGZip(bool use) { SetFlag(EnhancedField::UseGZip, use); }

protected:
    std::string Fragment(int index) const override;

private:
    static int Index(EnhancedField field) { return static_cast<int>(field); }
    void SetFlag(EnhancedField field, bool on) { SetField(field, on ? "true" : ""); }
};

class TEngDatEnhancedV1V2 : public TEngDatEnhanced {
public:
    using TEngDatEnhanced::TEngDatEnhanced;
    void updateFields() override;

    /// Stored as "user" or "ssid"; anything else reads as the user.
    TUNHSenderType UNHSenderType() const;
    void SetUNHSenderType(TUNHSenderType type);
    /// Stored as "user", "ssid" or "sfid"; anything else reads as the user.
    TUNHReceiverType UNHReceiverType() const;
    void SetUNHReceiverType(TUNHReceiverType type);
};

class TEngDatEnhancedV3 : public TEngDatEnhanced {
public:
    using TEngDatEnhanced::TEngDatEnhanced;
    void updateFields() override;
};

/// One file description. The set has one such accessor, which it points at a file by its sequence number: numbers
/// below 2 stand for the first description, which is the template of a partner's settings.
class TEngdatFile : public TEngDatFieldGroup {
public:
    explicit TEngdatFile(TEngDatSetAbstract& parent);

    int SequenceNumber() const { return fSeqNum; }
    /// Points the accessor at another file and loads its fields.
    void SetSeqNum(int sequenceNumber);
    const std::string& OriginalFilename() const { return GetField(0); }
    void SetOriginalFilename(std::string_view name) { SetField(0, name); }

protected:
    std::string Fragment(int index) const override;

private:
    int fSeqNum = -1;
    std::string xPath = cEFC(-1);
};

class TEngdatFileV1V2 : public TEngdatFile {
public:
    using TEngdatFile::TEngdatFile;
    void updateFields() override;
    static bool FieldValid(int index) { return index <= 14 || (index >= 18 && index <= 25); }
};

class TEngdatFileV3 : public TEngdatFile {
public:
    using TEngdatFile::TEngdatFile;
    void updateFields() override;
    static bool FieldValid(int index) { return index <= 6 || (index >= 13 && index <= 17); }
};

/// The accessors of one version, which a set owns as a group.
struct TEngDatAccessors {
    std::unique_ptr<TEngdatContact> sde;
    std::unique_ptr<TEngdatContact> rde;
    std::unique_ptr<TEngDatEnhanced> enhanced;
    std::unique_ptr<TEngdatFile> efc;
};

/// The family of accessors that a version is read with.
enum class TEngDatFamily { V1, V2, V3 };
TEngDatAccessors MakeAccessors(TEngDatSetAbstract& parent, TEngDatFamily family);

} // namespace qx5
