/*
 * Replaces placeholders in a rule mail with data from the ENGDAT messages among the job's files.
 * It first finds out which placeholders occur, then opens the messages only if one of them needs
 * their content, gathering results in separate lists. Body and receivers get these lists after the
 * last message was read. Links start with the address from MailLinkBase, which depends on the web
 * interface's settings.
 */
#include "email/engdat_mail_evaluation.h"

#include "common/settings/settings.h"
#include "email/mail_text.h"
#include "engdat/engdat_eval.h"
#include "engdat/engdat_eval_pickup.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/network_info.h"

#include <algorithm>

namespace qx5 {
namespace {

// The web interface's settings, as its option page stores them.
constexpr std::string_view kLinksActive = "Odette|HTTP|MailPlugin|Active";
constexpr std::string_view kLinksDynamic = "Odette|HTTP|MailPlugin|DynURL";
constexpr std::string_view kLinksUrl = "Odette|HTTP|MailPlugin|URL";
constexpr std::string_view kUseHttps = "Odette|HTTP|UseHTTPS";
constexpr std::string_view kPort = "Odette|HTTP|Port";

bool Holds(const std::string& body, std::string_view placeholder) {
    return UpperCase(body).find(placeholder) != std::string::npos;
}

std::vector<std::string>::iterator Entry(std::vector<std::string>& receivers, std::string_view placeholder) {
    return std::ranges::find_if(receivers, [&](const std::string& entry) { return UpperCase(entry) == placeholder; });
}

/// Takes out the first entry `placeholder` and appends the addresses at the end.
void ResolveEntry(std::vector<std::string>& receivers, std::string_view placeholder,
                  const std::vector<std::string>& addresses) {
    // The entry goes even when no address was found, so the placeholder is not left among the
    // receivers. With one address x, [a, placeholder, b] becomes [a, b, x].
    if (const auto entry = Entry(receivers, placeholder); entry != receivers.end()) {
        receivers.erase(entry);
        receivers.insert(receivers.end(), addresses.begin(), addresses.end());
    }
}

void AddOnce(std::vector<std::string>& list, std::string address) {
    address = Trim(address);
    if (!address.empty() && std::ranges::find(list, address) == list.end())
        list.push_back(std::move(address));
}

// Looks in the second folder first and falls back to the main one. Jobs for received files set no
// second folder and go straight to the main one. Backslashes become slashes so that the text works
// as a path here.
Path MessageFile(const TMailJob& job, const std::string& name) {
    if (!job.secondFileDir.empty())
        if (const Path second = Path(ReplaceAll(job.secondFileDir, "\\", "/")) / name; FileExists(second))
            return second;
    return Path(ReplaceAll(job.fileDir, "\\", "/")) / name;
}

} // namespace

std::optional<std::string> MailLinkBase() {
    if (!Settings().GetGlobalDef(kLinksActive, false))
        return std::nullopt;
    if (!Settings().GetGlobalDef(kLinksDynamic, true))
        return Settings().GetGlobalDef(kLinksUrl, std::string());
    const std::vector<std::string> addresses = OwnIPAddresses();
    return Format("%s://%s:%d", Settings().GetGlobalDef(kUseHttps, false) ? "https" : "http",
                  addresses.empty() ? std::string("127.0.0.1") : addresses.front(),
                  Settings().GetGlobalDef(kPort, 8080));
}

void EvaluateEngdatMail(const TMailJob& job, std::string& body, std::vector<std::string>& receivers) {
    const std::optional<std::string> base = MailLinkBase();
    // "%HTTPINENG%" is not touched by this step, because the closing percent sign of "%HTTPIN%"
    // does not match its "E".
    if (base)
        body = ReplaceText(body, "%HTTPIN%", *base + "/partnerdb/indir?pid=" + job.keyCode);
    const bool links = base && Holds(body, "%HTTPINENG%");
    const bool text = Holds(body, "%ENGTEXT%");
    const bool files = Holds(body, "%ENGFILES%");
    const bool senders = Entry(receivers, "%ENGSEND%") != receivers.end();
    const bool recipients = Entry(receivers, "%ENGRECV%") != receivers.end();
    if (!links && !text && !files && !senders && !recipients)
        return;
    std::vector<std::string> linkList, textList, fileList, senderList, recipientList;
    for (const TMailJob::File& file : job.files) {
        if (!IsEngdatPackageStart(file.name))
            continue;
        if (links)
            linkList.push_back(*base + "/engdat/evalengdat?file=" + file.name + ";pid=" + job.keyCode);
        // Links need only the file's name and the key code, so a mail that asks for nothing else
        // is filled without opening the message.
        if (!text && !files && !senders && !recipients)
            continue;
        TEngdatEval eval(MessageFile(job, file.name));
        if (text) {
            // The separator stands only between messages: two of them give the first text, an
            // empty line, 40 hash signs, an empty line and the second text.
            if (!textList.empty())
                textList.insert(textList.end(), {"", std::string(40, '#'), ""});
            for (std::string& line : eval.GetENGDATText())
                textList.push_back(std::move(line));
        }
        if (files)
            for (int index = 0; index < eval.GetCount(); ++index)
                fileList.push_back(eval.GetOrigFileNames(index));
        if (senders)
            AddOnce(senderList, eval.EMailSender());
        if (recipients)
            AddOnce(recipientList, eval.EMailReceiver());
    }
    // Kept behind the loop on purpose: if an evaluation throws, these placeholders and the
    // receivers are still as they came in.
    body = ReplaceText(body, "%HTTPINENG%", Lines(linkList));
    body = ReplaceText(body, "%ENGFILES%", Lines(fileList));
    body = ReplaceText(body, "%ENGTEXT%", Lines(textList));
    ResolveEntry(receivers, "%ENGSEND%", senderList);
    ResolveEntry(receivers, "%ENGRECV%", recipientList);
}

} // namespace qx5
