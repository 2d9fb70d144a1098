/*
 * Holds mail servers, recipients, rules and notification settings behind one mutex, and decides
 * whether a rule fits an event. At construction they are loaded from mail.xml or, if it does not
 * exist, imported and written there. Getters return copies, so callers need no lock and do not see
 * later changes. Of the saver's setters here, ReplaceRules alone writes the file; the others
 * change memory. Passwords go through the global settings instead.
 */
#include "email/mail_config.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

// Indexed by the numeric value of TMailServerType, so the order must follow that enumeration.
constexpr Setting<std::string> kPasswords[] = {
    {"Secure|Email|InternalServerPassword"}, {"Secure|Email|ExternalServerPassword"}, {"Secure|ErrorMail|Password"}};

const Setting<std::string>& PasswordOf(TMailServerType type) {
    return kPasswords[static_cast<int>(type)];
}

/// "name@domain", with nothing that could end a header or an SMTP command.
bool PlausibleAddress(std::string_view address) {
    const std::size_t at = address.find('@');
    // Something has to stand on both sides of the "@": for "a@" the position is 1 and the size 2,
    // so 1 + 1 < 2 fails.
    return at != std::string_view::npos && at > 0 && at + 1 < address.size() &&
           std::ranges::none_of(address, [](char c) {
               // Without the cast, bytes of non-ASCII letters would be negative where char is
               // signed and count as control characters.
               return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '<' || c == '>' || c == '"';
           });
}

} // namespace

std::string TMailServer::GetPassword() const {
    // Read at each call, so a copy of the server made earlier still gets the current password.
    return Settings().Get(PasswordOf(typ));
}

void TMailServer::SetPassword(std::string_view password) const {
    Settings().Set(PasswordOf(typ), std::string(password));
}

void TMailRule::AddRecipient(std::int32_t id) {
    if (std::ranges::find(recipients, id) == recipients.end())
        recipients.push_back(id);
}

bool TMailRule::ApplyRule(std::string_view keyCode, TEventType event, const std::vector<std::string>& files) const {
    if (event != eventType)
        return false;
    // With an empty list, an include rule fits no partner and an exclude rule fits all.
    const bool listed =
        std::ranges::any_of(adrKeyCodes, [&](const std::string& key) { return SameText(key, keyCode); });
    switch (adrType) {
    case TEventMatchType::emtIncludePartners: return listed;
    case TEventMatchType::emtExcludePartners: return !listed;
    case TEventMatchType::emtEngdatFilename: break;
    }
    if (adrKeyCodes.empty())
        return false;
    // An ENGDAT message's name: "ENG", the sender's five-character code at 16 to 20, "001" at 24 to 26.
    const std::string& pattern = adrKeyCodes.front();
    return std::ranges::any_of(files, [&](const std::string& name) {
        // The size is tested before substr, which throws when its start lies beyond the end. The
        // shortest fitting name is "ENG", 12 characters, the code, 3 characters and "001": 3 + 12
        // + 5 + 3 + 3 = 26. Only the first entry of the list serves as the code.
        return name.starts_with("ENG") && name.size() >= 26 && name.substr(23, 3) == "001" &&
               name.substr(15, 5) == pattern;
    });
}

TMailSaver::TMailSaver() {
    for (const auto& password : kPasswords)
        Settings().DefSetting(password);
    if (FileExists(DirMan().Decode("$PREF$\\mail.xml"))) {
        LoadFromFile();
    } else {
        // Saving right after the import means that the next start finds mail.xml and does not
        // import again.
        ImportFromMailIni();
        SaveToFile();
    }
    SysWatch().Status(Format(Tr("%d mail rules and %d recipients loaded"), Rules().size(), Receivers().size()), 1);
    Backup().RegisterFile("$PREF$\\mail.xml");
    Backup().RegisterFile(std::string(kEmailProtocolFile));
}

TMailServer TMailSaver::GetMailServer(TMailServerType type) const {
    const std::lock_guard lock(mutex_);
    const auto& server = servers_[static_cast<int>(type)];
    // A server that was never set still carries its type, which GetPassword needs to choose the
    // setting.
    return server ? *server : TMailServer{.typ = type};
}

void TMailSaver::SetMailServer(const TMailServer& server) {
    const std::lock_guard lock(mutex_);
    servers_[static_cast<int>(server.typ)] = server;
}

std::vector<TMailRecipient> TMailSaver::Receivers() const {
    const std::lock_guard lock(mutex_);
    return receivers_;
}

std::optional<TMailRecipient> TMailSaver::GetReceiverByID(std::int32_t id) const {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(receivers_, id, &TMailRecipient::id);
    if (found == receivers_.end())
        return std::nullopt;
    return *found;
}

std::int32_t TMailSaver::AddReceiver(std::string name, std::string email, TMailServerType server) {
    const std::lock_guard lock(mutex_);
    // Deleting does not lower the counter, so a new recipient does not take over the ID of a
    // deleted one that a rule may still name.
    const std::int32_t id = ++maxReceiverID_;
    receivers_.push_back({id, std::move(name), std::move(email), server});
    return id;
}

void TMailSaver::ChangeReceiver(const TMailRecipient& recipient) {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(receivers_, recipient.id, &TMailRecipient::id);
    if (found != receivers_.end())
        *found = recipient;
}

void TMailSaver::DeleteReceiver(std::int32_t id) {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(receivers_, id, &TMailRecipient::id);
    if (found != receivers_.end())
        receivers_.erase(found);
}

bool TMailSaver::ReceiverNameExists(std::string_view name, std::int32_t ignoreId) const {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(receivers_, [&](const TMailRecipient& recipient) {
        // Ignores case. The recipient being edited is left out by its ID, so it does not collide
        // with its own name.
        return recipient.id != ignoreId && UpperCase(recipient.name) == UpperCase(std::string(name));
    });
}

std::vector<TMailRule> TMailSaver::Rules() const {
    const std::lock_guard lock(mutex_);
    return rules_;
}

void TMailSaver::ReplaceRules(std::vector<TMailRule> rules) {
    {
        // The inner block ends the lock before SaveToFile, which the constructor also calls
        // without holding it.
        const std::lock_guard lock(mutex_);
        rules_ = std::move(rules);
    }
    SaveToFile();
}

TErrorMailConfig TMailSaver::ErrorMailConfig() const {
    const std::lock_guard lock(mutex_);
    return errorConfig_;
}

void TMailSaver::SetErrorMailConfig(const TErrorMailConfig& config) {
    const std::lock_guard lock(mutex_);
    errorConfig_ = config;
}

std::vector<std::string> SplitRecipients(std::string_view text) {
    std::vector<std::string> addresses;
    // Both separators work, even mixed: "a@b; c@d,foo" gives "a@b" and "c@d". Parts that are no
    // plausible address, like "foo", are dropped without an error.
    for (const std::string& part : SplitStrings(text, ';'))
        for (const std::string& item : SplitStrings(part, ','))
            if (std::string address = Trim(item); PlausibleAddress(address))
                addresses.push_back(std::move(address));
    return addresses;
}

} // namespace qx5
