#pragma once

#include "filterengine/model/filter_object.h"
#include "platform/pki/certificate.h"
#include "security/cms/cms_result.h"

namespace qx5 {

/// What the four filters of OFTP 2 file security share.
class SecurityFilter : public TFilterObject {
protected:
    using TFilterObject::TFilterObject;

    /// Passes the item through, and says so, when its flag has that value.
    bool PassIf(std::string_view flag, std::string_view value);
    /// Feeds the operation log's progress.
    CmsProgress Progress();
    /// Ends the progress. A stop of the engine, which the CMS classes report as a failure, is thrown.
    bool Succeeded(CmsResult result) const;
    /// Logs the error, puts a copy of the item with `flags` on the ERROR pin and releases the input.
    TFilterResult Fail(const std::string& text, const TMetaDataList& flags);
    TFilterResult Succeed(const std::string& status, std::unique_ptr<Stream> data, const TMetaDataList& flags);
};

/// Encrypts the data for a partner's certificate.
class TFilter_EnCrypt final : public SecurityFilter {
public:
    TFilter_EnCrypt() : SecurityFilter({Tr("Encrypt message"), "CRYPTMSG"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;
    TFilterResult Refuse(const std::string& detail, std::string_view errorText);

    std::string certHash_;
    bool writeFileFlagsOnError_ = false; ///< accepted, without effect
};

/// Decrypts the data with one of the own certificates.
class TFilter_DeCrypt final : public SecurityFilter {
public:
    TFilter_DeCrypt() : SecurityFilter({Tr("Decrypt message"), "DECRYPTMSG"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;
    TFilterResult Refuse(const std::string& detail);

    std::string certHashes_;
    bool ignoreFileFlags_ = false;
    bool useAllCerts_ = false;
};

/// Signs the data with an own certificate.
class TFilter_Sign final : public SecurityFilter {
public:
    TFilter_Sign() : SecurityFilter({Tr("Sign message"), "SIGNMSG"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;
    TFilterResult Refuse(const std::string& detail);

    std::string certHash_;
    bool writeFileFlagsOnError_ = false; ///< accepted, without effect
};

/// Unwraps signed data whose every signer is one of the listed partner certificates.
class TFilter_Verify final : public SecurityFilter {
public:
    TFilter_Verify() : SecurityFilter({Tr("Verify signature"), "VERIFYSIG"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;
    TFilterResult Refuse(const std::string& detail);

    std::string certHashes_;
    bool ignoreFileFlags_ = false;
};

} // namespace qx5
