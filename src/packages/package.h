#pragma once

#include "common/product/version.h"
#include "platform/date_time.h"
#include "platform/guid.h"
#include "platform/path.h"
#include "platform/stream.h"
#include "platform/xml/xml.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace qx5 {

enum class TElementFieldValueType { efvInteger, efvDouble, efvDateTime, efvString, efvStream, efvBoolean };

/// Where a field lives: shown and edited in the editor only, shown only, stored only, or stored and edited.
enum class TElementFieldType { eftGUIEdit, eftGUIDisplay, eftPackage, eftBoth };

enum class TValidateResultValue { vrInstalled, vrConflict, vrNotInstalled };

struct TValidateResult {
    TValidateResultValue Value = TValidateResultValue::vrInstalled;
    std::string Reason;
};

/// "Major version" gives "majorversion": lower case, letters a to z only.
std::string PackageTag(std::string_view name);

/// The two ways a package is written: in the store, beside its data files; or whole, compressed, for export,
/// history and download.
enum class PackageFlavour { Local, Portable };

/// Where a package document was read from. Only the store's own files may name data files.
enum class PackageOrigin { Store, Outside };

/// What a load takes of the data that a document carries inline: all of it, or none, for a package that is only
/// looked at (its header and elements) and never saved or executed.
enum class InlineData { Decode, Skip };

class TPackage;
/// The stream data that was decoded while a document was read, kept by the element it stood in.
class InlineStreams;

/// One named, typed value of a package element. A stream field keeps its data in a data file of the store, or in
/// a stream of its own once it was loaded or set.
class TElementField {
public:
    TElementField(TElementFieldValueType valType, TElementFieldType type, std::string name);

    const std::string& Name() const { return name_; }
    TElementFieldValueType ValType() const { return valType_; }
    TElementFieldType Type() const { return type_; }
    void SetType(TElementFieldType type) { type_ = type; }
    bool IsStored() const { return type_ == TElementFieldType::eftPackage || type_ == TElementFieldType::eftBoth; }
    std::string GetTag() const { return PackageTag(name_); }

    // Each throws "Unsupported field value access!" for a field of another value type.
    std::int32_t GetInt() const;
    void SetInt(std::int32_t value);
    double GetDouble() const;
    void SetDouble(double value);
    DateTime GetDateTime() const;
    void SetDateTime(DateTime value);
    const std::string& GetString() const;
    void SetString(std::string value);
    bool GetBoolean() const;
    void SetBoolean(bool value);
    /// Opens the data file on first use; none when there is no data.
    Stream* GetStream();
    /// Takes `value`; none removes the data, and the next local save deletes its data file.
    void SetStream(std::unique_ptr<Stream> value);

    /// The data file in the store folder that holds the stream, or empty.
    const std::string& DataFileName() const { return dataFile_; }
    bool Unchanged() const { return unchanged_; }
    /// The SHA-1 of the data, in lower-case hexadecimal, when it was computed as the data was read; empty otherwise.
    const std::string& KnownHash() const { return knownHash_; }

    /// The value as the editor shows it.
    std::string ToTextString();

    void FromXML(const XmlNode& node, const Guid& packageGuid, PackageOrigin origin, InlineStreams* inlined = nullptr);
    void ToXML(TPackage& package, const XmlNode& parent, PackageFlavour flavour);

private:
    void Expect(TElementFieldValueType type) const;
    void StreamFromXML(const XmlNode& node, const Guid& packageGuid, PackageOrigin origin, InlineStreams* inlined);
    void StreamToXML(TPackage& package, const XmlNode& node, PackageFlavour flavour);

    std::string name_;
    TElementFieldValueType valType_;
    TElementFieldType type_;
    std::variant<std::int32_t, double, DateTime, std::string, bool> value_;
    std::unique_ptr<Stream> stream_;
    std::string dataFile_;
    std::string knownHash_;
    bool delData_ = false;
    bool unchanged_ = true;
};

class TPackageElement;
using ElementPtr = std::unique_ptr<TPackageElement>;
/// Makes an element of a kind from its tag; none for an unknown tag.
using ElementFactory = std::function<ElementPtr(std::string_view tag)>;

/// One piece of a package's content: an instance of a registered kind, with fields and sub-elements. A kind says
/// how it installs and how it tells whether it is installed.
class TPackageElement {
public:
    using FieldUpdated = std::function<void(TPackageElement&, int fieldIndex)>;
    using SubElementsUpdated = std::function<void(TPackageElement&)>;

    virtual ~TPackageElement() = default;
    TPackageElement(const TPackageElement&) = delete;
    TPackageElement& operator=(const TPackageElement&) = delete;

    const std::string& Name() const { return name_; }
    virtual std::string GetTag() const { return PackageTag(name_); }
    virtual std::string GetDesc() const { return {}; }
    virtual std::string GetFieldDesc(std::string_view /*name*/) const { return {}; }
    /// Dependencies run before every other element of a package.
    virtual bool IsDependency() const { return false; }

    /// A second field of the same name is not added.
    TElementField& AddField(TElementFieldValueType valType, std::string name, TElementFieldType type);
    void RemoveField(std::string_view name);
    void ChangeFieldType(std::string_view name, TElementFieldType type);
    TElementField* GetFieldByName(std::string_view name);
    const TElementField* GetFieldByName(std::string_view name) const {
        return const_cast<TPackageElement*>(this)->GetFieldByName(name);
    }
    TElementField& GetFields(int index) { return *fields_.at(static_cast<std::size_t>(index)); }
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }

    TPackageElement& AddSubElement(ElementPtr element);
    /// Takes a sub-element out; the caller owns it.
    ElementPtr RemoveSubElement(const TPackageElement& element);
    void ClearSubElements() { subElements_.clear(); }
    TPackageElement& GetSubElements(int index) { return *subElements_.at(static_cast<std::size_t>(index)); }
    int GetSubElementCount() const { return static_cast<int>(subElements_.size()); }

    void DoUpdateFieldValue(int fieldIndex);
    void DoUpdateFieldValue(std::string_view fieldName);
    void DoUpdateSubElements();
    FieldUpdated OnUpdateFieldValue;
    SubElementsUpdated OnUpdateSubElements;

    /// These run on the sub-elements first, in order.
    void InitDefaults();
    void AfterLoaded();
    /// False when the element or a sub-element is incomplete.
    bool PrepareSave();
    /// Stops at the first failure.
    bool Execute(bool silent);
    TValidateResult Validate();

    void FromXML(const XmlNode& node, const Guid& packageGuid, PackageOrigin origin, const ElementFactory& kinds,
                 InlineStreams* inlined = nullptr);
    void ToXML(TPackage& package, const XmlNode& parent, PackageFlavour flavour);

protected:
    explicit TPackageElement(std::string name) : name_(std::move(name)) {}

    virtual void DoAfterLoaded() {}
    virtual bool DoExecute(bool silent) = 0;
    virtual void DoInitDefaults() {}
    virtual bool DoPrepareSave() { return true; }
    virtual TValidateResult DoValidate() = 0;

private:
    std::string name_;
    std::vector<std::unique_ptr<TElementField>> fields_;
    std::vector<ElementPtr> subElements_;
};

/// Merges `next` into `result` as validation does: installed yields to what follows, a conflict only to "not
/// installed", with `notInstalledName` in the reason where that is given.
void MergeValidation(TValidateResult& result, const TValidateResult& next, const std::string* notInstalledName);

/// An update or content package: a header, elements in execution order, and the packages carried along.
class TPackage {
public:
    TPackage() = default;
    TPackage(const TPackage&) = delete;
    TPackage& operator=(const TPackage&) = delete;

    DateTime Date;
    std::string Name;
    Guid GUID;
    std::string Notes;
    std::string Desc;
    std::string URL;
    bool Locked = false;
    bool Installed = false;
    std::string GroupPath;
    DateTime InstallDate;
    bool InstallConflict = false;
    TPackageVersion Version;

    TPackageElement& AddElement(ElementPtr element);
    void DeleteElement(int index);
    ElementPtr RemoveElement(const TPackageElement& element);
    int GetElementCount() const { return static_cast<int>(elements_.size()); }
    TPackageElement& GetElements(int index) { return *elements_.at(static_cast<std::size_t>(index)); }

    /// False, and `package` is dropped, when one of the same GUID is there already.
    bool AddSubPackage(std::unique_ptr<TPackage> package);
    void ClearSubPackages() { subPackages_.clear(); }
    int GetSubPackageCount() const { return static_cast<int>(subPackages_.size()); }
    TPackage& GetSubPackage(int index) { return *subPackages_.at(static_cast<std::size_t>(index)); }
    std::vector<std::unique_ptr<TPackage>> TakeSubPackages() { return std::exchange(subPackages_, {}); }
    TPackage* FindSubPackage(const Guid& guid, const TPackageVersion& requiredVersion);

    /// Plain or gzip. Throws "File is not an !QX5 package (Root node not found)." for a foreign document.
    static std::unique_ptr<TPackage> LoadFromStream(Source& source, const ElementFactory& kinds,
                                                    PackageOrigin origin = PackageOrigin::Outside,
                                                    InlineData inlineData = InlineData::Decode);
    static std::unique_ptr<TPackage> LoadFromFile(const Path& file, const ElementFactory& kinds,
                                                  PackageOrigin origin = PackageOrigin::Outside,
                                                  InlineData inlineData = InlineData::Decode);
    void LoadFromXML(const XmlNode& node, const ElementFactory& kinds, PackageOrigin origin,
                     InlineStreams* inlined = nullptr);

    /// Writes the whole file or nothing. A local save also writes changed data files and deletes those of this
    /// package that no field names any more; a data file that cannot be written fails the save.
    void SaveToFile(const Path& file, PackageFlavour flavour);
    void SaveToStream(Sink& sink, PackageFlavour flavour);
    void SaveToXML(const XmlNode& node, PackageFlavour flavour);

    bool PrepareSave();
    TValidateResult Validate();
    bool Execute(bool silent);

    /// The store folder that this package's data files lie in.
    static Path DataFolder();
    /// The data-file names of this package that are in use by the document being written.
    std::set<std::string>& DataFilesInUse() { return dataFiles_; }
    /// A name for a new data file that neither exists nor is in use.
    std::string FreeDataFileName();
    /// What a portable document holds in place of `data`, which the writer puts there as base64 when it writes the
    /// document out; `data` must live until then.
    std::string PlaceInline(Stream& data);

private:
    class Inlining;

    void WriteDocument(XmlDocument& document, PackageFlavour flavour);
    void SetInlining(Inlining* inlining);

    std::vector<ElementPtr> elements_;
    std::vector<std::unique_ptr<TPackage>> subPackages_;
    std::set<std::string> dataFiles_;
    Inlining* inlining_ = nullptr;
};

/// "5.01.0007", as logs show versions.
inline std::string VersionText(const TPackageVersion& version) {
    return version.ToString();
}

/// Whether `name` is a data file of the package `guid`: its registry form, ".data", and three or more digits.
bool IsDataFileName(std::string_view name, const Guid& guid);

} // namespace qx5
