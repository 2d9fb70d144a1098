#pragma once

class QWidget;

namespace qx5 {

class NewJobWizard;

/// "Revoke and replace": refused while an earlier revoke still waits for receipts; otherwise, after the operator has
/// confirmed it, the wizard picks the new certificate and the replacement jobs go to the job list. Gives whether
/// jobs were inserted.
bool RevokeAndReplaceCertificates(NewJobWizard& wizard);
/// The same with a wizard of its own, owned by `owner`.
void RevokeAndReplaceCertificates(QWidget* owner);

} // namespace qx5
