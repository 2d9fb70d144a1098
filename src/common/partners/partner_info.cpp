/*
 * Gives the display texts of partner types and features; the features appear in the order of the
 * calls below.
 */
#include "common/partners/partner_info.h"

namespace qx5 {

std::string PartnerTypeToString(TPartnerType type) {
    using enum TPartnerType;
    switch (type) {
    case ptOFTP_ISDN: return "OFTP/ISDN";
    case ptOFTP_TCP: return "OFTP/TCP";
    case ptOFTP2: return "OFTP2";
    case ptEPS: return "EPS";
    case ptSFTP: return "SFTP";
    case ptAS2: return "AS2";
    case ptFTP: return "FTP/S";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::string PartnerFeaturesToString(const TPartnerFeatures& features) {
    using enum TPartnerFeature;
    std::string text;
    const auto add = [&](TPartnerFeature feature, const char* name, const char* separator = ", ") {
        if (features.contains(feature))
            text.append(text.empty() ? "" : separator).append(name);
    };
    add(pfEDI, "EDI");
    add(pfENGDAT, "ENGDAT");
    add(pfENGPART, "ENGPART");
    add(pfAutoCert, "PDX");
    add(pfSFTPClient, "Client");
    // Both roles together read "Client/Server", while EDI with the server role alone reads "EDI,
    // Server".
    add(pfSFTPServer, "Server", features.contains(pfSFTPClient) ? "/" : ", ");
    return text;
}

} // namespace qx5
