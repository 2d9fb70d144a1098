#pragma once

#include "packages/package.h"
#include "platform/format.h"

namespace qx5 {

enum class TFileExistStatus { fesMissing, fesExists, fesDifferentHashes };

/// Installs one file at a destination path, which may hold folder placeholders.
class TPEFile : public TPackageElement {
public:
    TPEFile();

    std::string GetDesc() const override;
    std::string GetFieldDesc(std::string_view name) const override;

    TFileExistStatus TestFileExists(const Path& file);
    /// "Hash" := the SHA-1 of "Data", as 40 lower-case hexadecimal digits.
    void UpdateHashFromData();
    /// Writes "Data" beside `file` and renames it into place, so that a failed write leaves what was there.
    bool SaveDataToFile(const Path& file);

protected:
    /// How a kind words what it logs and asks when its target exists.
    struct Texts {
        const char* exists;
        const char* replacing;
        const char* replaceQuestion;
        const char* aborted;
        const char* replaced;
    };

    TPEFile(std::string name, const Texts& texts);

    /// The resolved destination, or none with an error logged when the element's name for it is unsafe.
    virtual std::optional<Path> Target();
    /// What the texts name: the path, or for the kinds below the name field.
    virtual std::string Subject(const Path& target) const { return target.string(); }

    bool DoExecute(bool silent) override;
    bool DoPrepareSave() override;
    TValidateResult DoValidate() override;

private:
    std::string DataHash();

    const Texts texts_;
};

/// Names a package that must be installed first, at a minimum version.
class TPEDependency : public TPackageElement {
public:
    TPEDependency();

    std::string GetDesc() const override;
    std::string GetFieldDesc(std::string_view name) const override;
    bool IsDependency() const override { return true; }

    std::optional<Guid> GetGUID();
    TPackageVersion GetVersion();
    std::string GetURL();

protected:
    void DoAfterLoaded() override;
    bool DoExecute(bool silent) override;
    TValidateResult DoValidate() override;
};

/// A file below the EDI definitions folder, named by one field of the element. The name must stay below it.
class TPEEdiFile : public TPEFile {
public:
    std::string GetDesc() const override { return TrCommon(desc_); }
    std::string GetFieldDesc(std::string_view name) const override;

protected:
    TPEEdiFile(std::string name, const Texts& texts, const char* field, const char* fieldDesc, const char* desc,
               std::string_view folder);

    std::optional<Path> Target() override;
    std::string Subject(const Path& target) const override;
    bool DoPrepareSave() override;

private:
    const char* field_;
    const char* fieldDesc_;
    const char* desc_;
    std::string folder_;
};

class TPEMessage : public TPEEdiFile {
public:
    TPEMessage();
};

class TPEFilter : public TPEEdiFile {
public:
    TPEFilter();
};

class TPEConversion : public TPEEdiFile {
public:
    TPEConversion();
};

/// Adds a line to a text file unless the file holds it already, in any letter case.
class TPETextFileAddLine : public TPackageElement {
public:
    TPETextFileAddLine();

    std::string GetDesc() const override;
    std::string GetFieldDesc(std::string_view name) const override;

protected:
    bool DoExecute(bool silent) override;
    bool DoPrepareSave() override;
    TValidateResult DoValidate() override;

private:
    std::vector<std::string> Lines(const Path& file) const;
};

} // namespace qx5
