#pragma once

#include "email/notification_events.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// What the mailer did, entry by entry, while the debug log is on. Never emptied; the backups take it along.
inline constexpr std::string_view kEmailProtocolFile = "$LOG$\\EMail-Protocol.txt";

enum class TMailServerType : std::uint8_t {
    msIntern,      ///< the local network mail server, which may take attachments
    msExtern,      ///< the internet mail server
    msNotification ///< the server of the notification mails
};
enum class TEventType : std::uint8_t { etFilesSent, etFilesReceived, etFilesReady };
enum class TEventMatchType : std::uint8_t { emtExcludePartners, emtIncludePartners, emtEngdatFilename };

/// One SMTP server. Its password is not part of it: it lives in the secure store, under a setting of its type.
struct TMailServer {
    TMailServerType typ = TMailServerType::msIntern;
    std::string connectSecurity; ///< "tls" from the first byte, "starttls", or anything else for none
    std::string host;
    bool loginRequired = false;
    std::int32_t maxFileSize = 0; ///< megabytes; the largest attachment over the local server
    int port = 0;
    std::string secureAuthMethod; ///< empty: automatic
    std::string sender;           ///< an address, or a display name and the address in angle brackets
    std::string userID;

    std::string GetPassword() const;
    void SetPassword(std::string_view password) const;
};

/// An entry of the address book.
struct TMailRecipient {
    std::int32_t id = -1; ///< unique, never reused while the program runs
    std::string name;     ///< unique without regard to case
    std::string email;    ///< an address, or "%EngSend%" or "%EngRecv%"
    TMailServerType server = TMailServerType::msIntern;
};

/// Which file events send which mail to whom.
struct TMailRule {
    TEventMatchType adrType = TEventMatchType::emtIncludePartners;
    bool attachFiles = false;
    std::vector<std::string> body;
    TEventType eventType = TEventType::etFilesReceived;
    std::vector<std::int32_t> recipients; ///< without duplicates, in the order added
    std::string subject;
    /// The partners' key codes; for an ENGDAT rule its first line is the file name pattern.
    std::vector<std::string> adrKeyCodes;

    void AddRecipient(std::int32_t id);
    bool operator==(const TMailRule&) const = default;
    /// Whether this event of the partner, with these files (names without folder), sends the rule's mail.
    bool ApplyRule(std::string_view keyCode, TEventType event, const std::vector<std::string>& files) const;
};

struct TErrorMailConfig {
    bool enabled = false;
    std::array<bool, kNotificationEventCount> notifyOn{};
    std::string recipient; ///< several separated by "," or ";"
};

/// The whole mail configuration, kept in "$PREF$\mail.xml". Any thread may call it: what it gives are copies, so a
/// mail being sent never sees a screen's change half made.
class TMailSaver {
public:
    /// Loads the file, or makes it from the settings of older versions when there is none.
    TMailSaver();

    void LoadFromFile();
    /// Written to a temporary file and renamed, so that a failed write leaves the old file whole.
    void SaveToFile() const;
    void ImportFromMailIni();

    /// An empty entry of that type when none was read.
    TMailServer GetMailServer(TMailServerType type) const;
    void SetMailServer(const TMailServer& server);

    std::vector<TMailRecipient> Receivers() const;
    std::optional<TMailRecipient> GetReceiverByID(std::int32_t id) const;
    std::int32_t AddReceiver(std::string name, std::string email, TMailServerType server);
    void ChangeReceiver(const TMailRecipient& recipient);
    /// Rules that name the id keep naming it; mails skip it.
    void DeleteReceiver(std::int32_t id);
    /// Whether a recipient other than `ignoreId` has the name, in any case; -1 ignores none.
    bool ReceiverNameExists(std::string_view name, std::int32_t ignoreId = -1) const;

    std::vector<TMailRule> Rules() const;
    /// Takes the rules and saves the file.
    void ReplaceRules(std::vector<TMailRule> rules);

    TErrorMailConfig ErrorMailConfig() const;
    void SetErrorMailConfig(const TErrorMailConfig& config);

private:
    void Note(std::int32_t id) { maxReceiverID_ = std::max(maxReceiverID_, id); }

    mutable std::mutex mutex_;
    TErrorMailConfig errorConfig_;
    std::vector<TMailRecipient> receivers_;
    std::vector<TMailRule> rules_;
    std::array<std::optional<TMailServer>, 3> servers_;
    std::int32_t maxReceiverID_ = 0;

    friend class MailFileReader;
    friend class MailIniImport;
};

/// Splits a recipients text at ";" and each part at ",", trimmed, without empty or malformed addresses.
std::vector<std::string> SplitRecipients(std::string_view text);

} // namespace qx5
