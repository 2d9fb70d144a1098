#pragma once

#include <set>
#include <string>

namespace qx5 {

enum class TPartnerType { ptOFTP_ISDN, ptOFTP_TCP, ptOFTP2, ptEPS, ptSFTP, ptAS2, ptFTP };
using TPartnerTypes = std::set<TPartnerType>;

enum class TPartnerFeature { pfEDI, pfENGDAT, pfENGPART, pfAutoCert, pfSFTPClient, pfSFTPServer };
using TPartnerFeatures = std::set<TPartnerFeature>;

std::string PartnerTypeToString(TPartnerType type);
/// Such as "EDI, PDX".
std::string PartnerFeaturesToString(const TPartnerFeatures& features);

/// The summary of a partner of any table.
struct TPartnerInfo {
    std::string name;
    std::string keyCode;
    std::string group; ///< the key code of its group, if any
    TPartnerType typ = TPartnerType::ptOFTP_ISDN;
    TPartnerFeatures features;
    int ownSSIDIdx = -1;    ///< -1 for a partner without Odette IDs
    std::string userGroups; ///< comma text
    std::string inDir;      ///< this and `outDir` as stored: read them through `DirMan().Decode`
    std::string outDir;
    bool enabled = true;
};

/// The character set of a partner's EDI files, numbered as the tables hold it.
enum class EDICharset { Ascii, Ebcdic, AsciiWithVdaEbcdic };

struct TPartnerEDISettings {
    bool ediActive = false; ///< received files go to the EDI processing
    std::string fileMask;
    std::string filter; ///< the name of a prefilter script, if any
    EDICharset ebcdic = EDICharset::Ascii;

    bool operator==(const TPartnerEDISettings&) const = default;
};

} // namespace qx5
