// The file "$PREF$\mail.xml", and its making from the settings of older versions.

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "email/mail_config.h"
#include "foundation/ini_file.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

constexpr std::string_view kMailFile = "$PREF$\\mail.xml";
// The names in these three tables stand in the order of their enumerators. The writers index a
// table with the enum value and the reader casts the found index back, so a name out of place
// would silently load as another type. For servers the index is also the slot in servers_.
constexpr std::string_view kServerTypes[] = {"intern", "extern", "notification"};
constexpr std::string_view kEventTypes[] = {"filessent", "filesreceived", "filesready"};
constexpr std::string_view kMatchTypes[] = {"excludepartners", "includepartners", "engdat"};
// Megabytes, used when a server element gives no readable number. The import from Mail.ini passes
// its own 2 and does not use this constant.
constexpr int kDefaultMaxFileSize = 2;

// Gives the position, which the callers cast to the enum. The comparison is exact, case included:
// "Intern" is not found.
template <std::size_t N>
std::optional<std::size_t> IndexOf(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return i;
    return std::nullopt;
}

// Text that is not a number counts like a missing element: "465" gives 465, "abc" gives the
// fallback.
int ChildNumber(std::string_view name, XmlNode node, int fallback) {
    return TryStrToInt(GetChildValue(name, node)).value_or(fallback);
}

// The password gets no element, since TMailServer does not carry it. The element names must match
// those ReadServer asks for, or a value would come back as its default.
void WriteServer(XmlNode servers, const TMailServer& server) {
    XmlNode node = servers.AppendElement("server");
    node.SetAttribute("type", kServerTypes[static_cast<int>(server.typ)]);
    node.AppendTextElement("host", server.host);
    node.AppendTextElement("port", std::to_string(server.port));
    node.AppendTextElement("connectsecurity", server.connectSecurity);
    // 0 attaches nothing and must read back as such; only a missing element means the default.
    node.AppendTextElement("maxfilesizemb", std::to_string(server.maxFileSize));
    // ReadServer takes a missing element as false, so false needs no element.
    if (server.loginRequired)
        node.AppendTextElement("loginrequired", "true");
    node.AppendTextElement("secureauthmethod", server.secureAuthMethod);
    node.AppendTextElement("user", server.userID);
    node.AppendTextElement("sender", server.sender);
}

// ReadRule drops a rule that lacks its event, match or email element, so these three are written
// even when there is nothing to put in them.
void WriteRule(XmlNode rules, const TMailRule& rule) {
    XmlNode node = rules.AppendElement("rule");
    XmlNode event = node.AppendElement("event");
    event.SetAttribute("type", kEventTypes[static_cast<int>(rule.eventType)]);
    XmlNode match = event.AppendElement("match");
    match.SetAttribute("type", kMatchTypes[static_cast<int>(rule.adrType)]);
    // Only the first entry of an ENGDAT rule is stored, as its pattern. An empty list is written
    // as an empty filename and reads back as a list with one empty string.
    if (rule.adrType == TEventMatchType::emtEngdatFilename)
        match.AppendTextElement("filename", rule.adrKeyCodes.empty() ? "" : rule.adrKeyCodes.front());
    else
        for (const std::string& key : rule.adrKeyCodes)
            match.AppendTextElement("keycode", key);
    XmlNode email = node.AppendElement("email");
    email.AppendTextElement("subject", rule.subject);
    email.AppendTextElement("body", JoinLines(rule.body));
    email.AppendTextElement("attachments", rule.attachFiles ? "true" : "false");
    // Rules refer to recipients by id alone, so a changed name or address needs no change here.
    // The id of a deleted recipient is written as well.
    for (const std::int32_t id : rule.recipients)
        email.AppendElement("recipient").SetAttribute("idref", std::to_string(id));
}

} // namespace

/// Reads the elements of a parsed file into the configuration.
class MailFileReader {
public:
    // Works directly on the fields of the saver, so the caller must hold its mutex_ for as long as
    // Read runs.
    explicit MailFileReader(TMailSaver& saver) : saver_(saver) {}

    // Appends to receivers_ and rules_, which LoadFromFile has emptied before. Server types and
    // notification settings that the document does not contain keep their present values.
    void Read(const XmlDocument& document) {
        if (XmlNode notifications = document.SelectNode("/emailer/notifications"))
            ReadNotifications(notifications);
        for (XmlNode server : document.SelectNodes("/emailer/servers/server"))
            ReadServer(server);
        for (XmlNode recipient : document.SelectNodes("/emailer/addonemail/recipients/recipient"))
            ReadRecipient(recipient);
        for (XmlNode rule : document.SelectNodes("/emailer/addonemail/rules/rule"))
            if (auto read = ReadRule(rule))
                saver_.rules_.push_back(std::move(*read));
    }

private:
    void ReadNotifications(XmlNode node) {
        TErrorMailConfig& config = saver_.errorConfig_;
        config.enabled = GetChildValue("enabled", node) == "true";
        config.recipient = GetChildValue("sendto", node);
        // The file lists only the events that are switched on. Without this reset, an event
        // missing from the file would stay on after a reload.
        config.notifyOn.fill(false);
        for (XmlNode item : node.Elements("notifyon"))
            if (const auto event = EventByName(item.Attribute("event").value_or("")))
                config.notifyOn[*event] = true;
    }

    void ReadServer(XmlNode node) {
        const auto type = IndexOf(kServerTypes, node.Attribute("type").value_or(""));
        if (!type)
            return;
        // The slot is replaced as a whole, so of two servers with the same type the later one
        // counts.
        saver_.servers_[*type] = TMailServer{.typ = static_cast<TMailServerType>(*type),
                                             .connectSecurity = GetChildValue("connectsecurity", node),
                                             .host = GetChildValue("host", node),
                                             .loginRequired = GetChildValue("loginrequired", node) == "true",
                                             .maxFileSize = ChildNumber("maxfilesizemb", node, kDefaultMaxFileSize),
                                             .port = ChildNumber("port", node, 25),
                                             .secureAuthMethod = GetChildValue("secureauthmethod", node),
                                             .sender = GetChildValue("sender", node),
                                             .userID = GetChildValue("user", node)};
    }

    void ReadRecipient(XmlNode node) {
        // An entry without a numeric id is kept under -1. Noting -1 changes nothing, because
        // maxReceiverID_ starts at 0 and only grows.
        const std::int32_t id = TryStrToInt(node.Attribute("id").value_or("")).value_or(-1);
        saver_.Note(id);
        saver_.receivers_.push_back(
            {id, GetChildValue("name", node), GetChildValue("email", node),
             GetChildValue("server", node) == "extern" ? TMailServerType::msExtern : TMailServerType::msIntern});
    }

    // Gives nothing when one of the three elements is missing or a type name is unknown, so no
    // rule is loaded with an assumed event or match.
    std::optional<TMailRule> ReadRule(XmlNode node) {
        const XmlNode event = node.Child("event");
        // An empty node stands in when there is no event, so that Child is not called on an empty
        // one; the check below then rejects the rule.
        const XmlNode match = event ? event.Child("match") : XmlNode();
        const XmlNode email = node.Child("email");
        if (!event || !match || !email)
            return std::nullopt;
        const auto eventType = IndexOf(kEventTypes, event.Attribute("type").value_or(""));
        const auto matchType = IndexOf(kMatchTypes, match.Attribute("type").value_or(""));
        if (!eventType || !matchType)
            return std::nullopt;
        TMailRule rule{.adrType = static_cast<TEventMatchType>(*matchType),
                       .attachFiles = GetChildValue("attachments", email) == "true",
                       .body = SplitLines(GetChildValue("body", email)),
                       .eventType = static_cast<TEventType>(*eventType),
                       .subject = GetChildValue("subject", email)};
        if (rule.adrType == TEventMatchType::emtEngdatFilename)
            rule.adrKeyCodes = {GetChildValue("filename", match)};
        else
            for (XmlNode key : match.Elements("keycode"))
                rule.adrKeyCodes.push_back(key.Text());
        for (XmlNode recipient : email.Elements("recipient"))
            if (const auto id = TryStrToInt(recipient.Attribute("idref").value_or(""))) {
                // Ids named by rules count as used too, since a rule may still name a deleted
                // recipient. With recipients 1 and 2 left and a rule naming 7, the highest id
                // becomes 7; otherwise a new recipient could get that number and with it the mails
                // of the rule.
                saver_.Note(*id);
                rule.AddRecipient(*id);
            }
        return rule;
    }

    TMailSaver& saver_;
};

// The lock is taken twice and not held while the file is read and parsed. In between, other
// threads find an empty address book and no rules.
void TMailSaver::LoadFromFile() {
    {
        const std::lock_guard lock(mutex_);
        receivers_.clear();
        rules_.clear();
    }
    const Path file = DirMan().Decode(kMailFile);
    const Bytes text = ReadFile(file);
    std::optional<XmlDocument> document;
    // Only a parse error is handled here; other exceptions reach the caller. After a parse error
    // the address book and the rules stay empty, while servers and notification settings keep
    // their earlier values.
    try {
        document = XmlDocument::Parse(text);
    } catch (const EXmlParseError& error) {
        SysWatch().Error(error.Describe(Tr("XML parse error in line %d at %d: %s (%s)"), text));
        // Kept aside, so that the next save does not destroy what the operator may still recover.
        SysWatch().Hint(Format(Tr("The damaged file was kept as \"%s\"."), MoveDamagedFileAside(file).native()));
        return;
    }
    // The reader must not call a method that locks, such as SaveToFile, because a std::mutex
    // cannot be taken twice by one thread.
    const std::lock_guard lock(mutex_);
    MailFileReader(*this).Read(*document);
}

// The document is built under the lock, so it shows a single state of the configuration. The lock
// is released before the disk is touched, so a slow write does not hold up other threads.
void TMailSaver::SaveToFile() const {
    XmlDocument document;
    XmlNode root = document.CreateRoot("emailer");
    root.SetAttribute("version", "1.0");
    {
        const std::lock_guard lock(mutex_);
        XmlNode servers = root.AppendElement("servers");
        // A type that was not configured gets no element, and so is still absent after the next
        // load.
        for (const auto& server : servers_)
            if (server)
                WriteServer(servers, *server);
        XmlNode notifications = root.AppendElement("notifications");
        notifications.AppendTextElement("enabled", errorConfig_.enabled ? "true" : "false");
        notifications.AppendTextElement("sendto", errorConfig_.recipient);
        // Events are stored by name, which keeps the file independent of their numbers. One
        // without a name cannot be read back and is left out.
        for (int event = 0; event < kNotificationEventCount; ++event)
            if (errorConfig_.notifyOn[event] && EventName(event))
                notifications.AppendElement("notifyon").SetAttribute("event", *EventName(event));
        XmlNode addOn = root.AppendElement("addonemail");
        XmlNode recipients = addOn.AppendElement("recipients");
        for (const TMailRecipient& recipient : receivers_) {
            XmlNode node = recipients.AppendElement("recipient");
            node.SetAttribute("id", std::to_string(recipient.id));
            node.AppendTextElement("name", recipient.name);
            node.AppendTextElement("email", recipient.email);
            node.AppendTextElement("server", recipient.server == TMailServerType::msExtern ? "extern" : "intern");
        }
        XmlNode rules = addOn.AppendElement("rules");
        for (const TMailRule& rule : rules_)
            WriteRule(rules, rule);
    }
    const Path file = DirMan().Decode(kMailFile);
    ForceDirectories(file.parent_path());
    SaveXMLFormatted(document, file, true);
}

/// Makes the configuration from "$PREF$\Mail.ini" and the notification settings of older versions.
class MailIniImport {
public:
    // Like the reader, it needs the saver's mutex_ held by the caller. It appends to the lists
    // without clearing them, so a second run would add the recipients and rules again.
    explicit MailIniImport(TMailSaver& saver) : saver_(saver) {}

    // The notification server and its events come from the application settings, the rest from
    // Mail.ini. Only memory is filled; saving is left to the caller.
    void Run() {
        SysWatch().Status(Tr("Importing mail.ini settings"));
        ImportNotificationServer();
        ImportNotifications();
        const TMyMemIniFile ini = TMyMemIniFile::Load(DirMan().Decode("$PREF$\\Mail.ini"));
        ImportServer(ini, "InternalServer", TMailServerType::msIntern);
        ImportServer(ini, "ExternalServer", TMailServerType::msExtern);
        ImportRecipients(ini);
        ImportRules(ini);
    }

private:
    template <typename T>
    static T Old(const Setting<T>& setting) {
        // The setting is defined together with its default before it is read.
        Settings().DefSetting(setting);
        return Settings().Get(setting);
    }

    void ImportNotificationServer() {
        // Slot 2 belongs to msNotification. The size limit is 0 because it applies to attachments
        // over the local server only.
        saver_.servers_[2] =
            TMailServer{.typ = TMailServerType::msNotification,
                        .connectSecurity = Old(Setting<std::string>{"Odette|ErrorMail|ConnectSecurity", "none"}),
                        .host = Old(Setting<std::string>{"Odette|ErrorMail|Server", "mail.example.com"}),
                        .loginRequired = Old(Setting<bool>{"Odette|ErrorMail|LoginRequired", true}),
                        .maxFileSize = 0,
                        .port = Old(Setting<int>{"Odette|ErrorMail|Port", 25}),
                        .secureAuthMethod = Old(Setting<std::string>{"Odette|ErrorMail|SecureAuthMethod"}),
                        .sender = Old(Setting<std::string>{"Odette|ErrorMail|Sender", "qx5@example.com"}),
                        .userID = Old(Setting<std::string>{"Odette|ErrorMail|User"})};
    }

    void ImportNotifications() {
        using enum TNotificationEvent;
        TErrorMailConfig& config = saver_.errorConfig_;
        config.enabled = Old(Setting<bool>{"Odette|ErrorMail|Active", false});
        config.recipient = Old(Setting<std::string>{"Odette|ErrorMail|MailTo"});
        // The position carries the meaning: character n of the stored text belongs to entry n. An
        // entry inserted or moved here would shift the flags of those after it. There are 24
        // entries, and characters beyond them are ignored.
        const std::vector<TNotificationEvent> errorTypes = {
            nfyOFTPLocalError,    nfyOFTPExternalError,  nfyCAPI10xx,
            nfyCAPI20xx,          nfyCAPI30xx,           nfyCAPI3301,
            nfyCAPI3302,          nfyCAPI3303,           nfyISDN3490,
            nfyISDN348x,          nfyISDN349x,           nfyISDN34Ax,
            nfyISDN34xx,          nfyTCPNetworkError,    nfyOFTPListenError,
            nfyOFTPTimeout,       nfyOFTPLocalFileError, nfyOFTPFileTransferError,
            nfyTCPDisconnect,     nfyTCPTimeout,         nfyOFTPJobPrepError,
            nfyOFTPPostProcError, nfyOFTPNERPReceived,   nfyOFTPMaxRetries};
        Flags(Old(Setting<std::string>{"Odette|ErrorMail|ErrorTypes", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}),
              errorTypes);
        // With the default "TTTFTT", position 0 turns nfyQX5Update on, positions 1 and 2 are
        // skipped as undefined, position 3 turns nfyQX5BackupError off, and positions 4 and 5 have
        // no event.
        Flags(Old(Setting<std::string>{"Odette|ErrorMail|GeneralTypes", "TTTFTT"}),
              {nfyQX5Update, nfyUndefinded, nfyUndefinded, nfyQX5BackupError});
        Flags(Old(Setting<std::string>{"Odette|ErrorMail|EDITypes", "FF"}),
              {nfyEDIImportError, nfyEDIProcReceivedError});
    }

    /// Position n of the text sets the n-th event; a position without one is ignored.
    void Flags(const std::string& text, const std::vector<TNotificationEvent>& events) {
        // Only a capital "T" switches an event on. A text shorter than the list leaves the
        // remaining events as they were.
        for (std::size_t i = 0; i < text.size() && i < events.size(); ++i)
            if (events[i] != TNotificationEvent::nfyUndefinded)
                saver_.errorConfig_.notifyOn[static_cast<int>(events[i])] = text[i] == 'T';
    }

    void ImportServer(const TMyMemIniFile& ini, std::string_view section, TMailServerType type) {
        const AnsiString name = ToAnsi(section);
        // Without its section the slot stays as it is, rather than being filled with defaults.
        if (!ini.SectionExists(name))
            return;
        // The file is read as ANSI while the configuration holds UTF-8, so the key is converted on
        // the way in and the value on the way out.
        const auto text = [&](std::string_view key) { return ToUtf8(ini.ReadString(name, ToAnsi(key))); };
        saver_.servers_[static_cast<int>(type)] =
            TMailServer{.typ = type,
                        .connectSecurity = text("ConnectSecurity"),
                        .host = text("Host"),
                        .loginRequired = ini.ReadBool(name, "LoginRequired", false),
                        .maxFileSize = type == TMailServerType::msIntern ? ini.ReadInteger(name, "MaxFileSize", 2) : 0,
                        .port = ini.ReadInteger(name, "Port", 25),
                        .secureAuthMethod = text("SecureAuthMethod"),
                        .sender = text("EMail"),
                        .userID = text("UserID")};
    }

    /// Lines such as "Name=[3]name@example.com,E".
    void ImportRecipients(const TMyMemIniFile& ini) {
        // The section name must stay spelt this way, as it is the key the entries are looked up
        // by. Key and value are joined again because the brackets are searched for in the whole
        // line.
        for (const auto& entry : ini.ReadSectionValues("Receipients")) {
            std::string line = ToUtf8(entry.key);
            if (entry.value)
                line += "=" + ToUtf8(*entry.value);
            // A line without both brackets is passed over silently; one with brackets but no
            // number between them gives a warning.
            const std::size_t open = line.find('['), close = line.find(']');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            const auto id = close > open ? TryStrToInt(line.substr(open + 1, close - open - 1)) : std::nullopt;
            if (!id) {
                // One damaged line costs that recipient, not the whole address book.
                SysWatch().Warning(
                    Format(Tr("Mail.ini: the recipient line \"%s\" has no valid id and was skipped."), line));
                continue;
            }
            saver_.Note(*id);
            const std::string rest = line.substr(close + 1);
            const std::size_t lastComma = rest.rfind(',');
            saver_.receivers_.push_back({*id, line.substr(0, line.find('=')), rest.substr(0, rest.find(',')),
                                         lastComma != std::string::npos && rest.substr(lastComma + 1) == "E"
                                             ? TMailServerType::msExtern
                                             : TMailServerType::msIntern});
        }
    }

    void ImportRules(const TMyMemIniFile& ini) {
        for (const AnsiString& section : ini.ReadSections()) {
            const std::string name = ToUtf8(section);
            // A rule is any section whose name starts with "rule", except "rule0".
            if (!StartsWithText(name, "rule") || SameText(name, "rule0"))
                continue;
            const auto list = [&](std::string_view key) {
                return ParseCommaText(ToUtf8(ini.ReadString(section, ToAnsi(key))));
            };
            // The numbers are clamped so that the casts give an existing enumerator: an
            // IncludeFlag of 7 becomes 2, the ENGDAT match, and -1 becomes 0. Missing entries mean
            // included partners and sent files.
            TMailRule rule{
                .adrType = static_cast<TEventMatchType>(std::clamp(ini.ReadInteger(section, "IncludeFlag", 1), 0, 2)),
                .attachFiles = ini.ReadBool(section, "Attach", false),
                .body = list("Text"),
                .eventType = static_cast<TEventType>(std::clamp(ini.ReadInteger(section, "Incoming", 0), 0, 2)),
                .subject = ToUtf8(ini.ReadString(section, "Header")),
                .adrKeyCodes = list("Addresses")};
            // Items that are not numbers are skipped. The others are noted as used ids even if the
            // address book has no such recipient.
            for (const std::string& item : list("Receiver"))
                if (const auto id = TryStrToInt(item)) {
                    saver_.Note(*id);
                    rule.AddRecipient(*id);
                }
            saver_.rules_.push_back(std::move(rule));
        }
    }

    TMailSaver& saver_;
};

// The lock is held for the whole import, so other threads see the configuration either before it
// or complete.
void TMailSaver::ImportFromMailIni() {
    const std::lock_guard lock(mutex_);
    MailIniImport(*this).Run();
}

} // namespace qx5
