#pragma once

#include "email/mail_jobs.h"

#include <string>
#include <vector>

namespace qx5 {

/// Fills the ENGDAT placeholders of a rule mail from the ENGDAT messages among the job's files: "%HTTPIN%",
/// "%HTTPINENG%", "%ENGTEXT%" and "%ENGFILES%" in the body, "%EngSend%" and "%EngRecv%" among the receivers. A
/// message that cannot be evaluated throws, and then no ENGDAT placeholder is filled.
void EvaluateEngdatMail(const TMailJob& job, std::string& body, std::vector<std::string>& receivers);

/// Where the web interface's links of rule mails begin ("http://host:port"), or none while those links are off.
std::optional<std::string> MailLinkBase();

} // namespace qx5
