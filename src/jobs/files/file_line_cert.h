#pragma once

#include "jobs/files/file_line.h"

namespace qx5 {

enum class TFileLineCertType { noCert, ownCert, partnerCert };
enum class TFileLineCertCmd { ignore, certRequest, certDeliver, certReplace, certCommSetup };

/// The line of a certificate-exchange file. It lies in one of the certificate folders, has no entry and never moves.
class TFileLineCert final : public TFileLine {
public:
    /// Of `fileName` only the name counts. An id of 0 is replaced by a new one.
    TFileLineCert(TFileLineCertType type, TGPID gpid, const Path& fileName, TFileLineCertCmd command);
    /// The command is the one with that reserved name; any other name throws.
    TFileLineCert(TFileLineCertType type, TGPID gpid, std::string_view virtualName, const Path& fileName);

    TFileLineCertCmd CertCmd() const { return command_; }

    std::unique_ptr<TFileLine> Clone() const override;
    void SetFilename(const Path& file) override { TFileLine::SetFilename(file.filename()); }
    bool LoadExtInfo(ExtInfo) override { return false; }
    bool Validate() override { return true; }
    bool MoveFileTo(const Path&, const FileMoveOptions&) override { return true; }
    bool HasOwnFile() const override { return false; }

    std::string sha1; ///< the certificate's thumbprint

private:
    std::optional<FixedFileName> FixedName() const override;

    TFileLineCertType type_;
    TFileLineCertCmd command_;
};

} // namespace qx5
