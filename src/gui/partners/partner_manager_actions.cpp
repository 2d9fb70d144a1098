// What the partner page does to partners and SSID groups.

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/partner_edit/partner_edit_dialog.h"
#include "gui/partner_widgets/partner_select_rules.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/partners/oftp_protocol_rules.h"
#include "gui/partners/partner_manager.h"
#include "gui/widgets/ask_yes_no.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_base.h"
#include "partners/oftp_partner_edit.h"
#include "partners/ssid_groups.h"
#include "platform/format.h"

#include <QAction>

namespace qx5 {

// One entry for the whole program, made on the first call. Its execute function has to be set from
// elsewhere; until then Add does nothing.
PartnerWizardEntry& PartnerWizard() {
    static PartnerWizardEntry entry;
    return entry;
}

void TfrAdressManager::Add() {
    if (!PartnerWizard().execute)
        return;
    const std::vector<std::string> made = PartnerWizard().execute(this);
    if (made.empty())
        return;
    // A wizard may have made groups and moved other partners into them: the list is read again.
    DoUpdateList();
    // The new row exists only once the list has been read again, so selecting must come after the
    // refill.
    SelectKey(made.back());
    // Called outright, since the selection signal comes only when the current row really changes.
    UpdateDetails();
}

// A group can be renamed but not copied, and the disabled header takes neither. OFTP types go to
// the form that can also copy; for other types a copy request does nothing.
void TfrAdressManager::Edit(bool copy) {
    TreeRow* row = tree_.SelectedRow();
    if (!row)
        return;
    if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>()) {
        if (!copy)
            RenameGroup(*row, group->key);
        return;
    }
    const ManagedPartnerRow* partner = row->Data<ManagedPartnerRow>();
    if (!partner)
        return;
    // A copy, not a reference into the row: EditOftp compares the old group with the new one after
    // the tree has updated that row, and by then the row may hold the new values.
    const TPartnerInfo info = partner->info;
    if (TOFTPPartnerBase::Supports(info.typ))
        EditOftp(*row, info, copy);
    else if (!copy)
        EditOther(*row, info);
    UpdateDetails();
}

// Only the name changes; the key, by which partners refer to their group, stays.
void TfrAdressManager::RenameGroup(TreeRow& row, const std::string& groupKey) {
    const std::optional<std::string> answer = dialogs_->InputQuery(
        Tr("Change SSID group name"), Tr("Enter a new SSID group name"), Partners().KeyCodeToName(groupKey));
    if (!answer)
        return;
    // Trimmed before the check, so a name of blanks alone counts as empty. Passing the group's own
    // key lets it keep its name or change just the letter case.
    const std::string name = Trim(*answer);
    if (const std::optional<std::string> fault = PartnerManagerRules::GroupNameFault(name, groupKey)) {
        MyWin().ShowError(*fault);
        return;
    }
    Partners().SetGroupName(groupKey, name);
    Partners().SaveGroups();
    tree_.RenameGroup(row, name);
}

// Edits a partner or makes a copy of it. Everything up to the accepted form only reads, so leaving
// early, at the type question or in the form, stores nothing. After that the values go into the
// record, the record is saved, and the tree follows.
void TfrAdressManager::EditOftp(TreeRow& row, const TPartnerInfo& info, bool copy) {
    TOFTPPartnerEdit record;
    if (!record.SetPartner(info.keyCode))
        return;
    // Kept unchanged while the form is open, so that an edit can be saved against the values it
    // began with.
    const OftpPartnerValues loaded = LoadOftpPartner(record);
    TfmAdressEdit form(this);
    form.SetPartner(info.keyCode, copy);
    form.Load(loaded);
    form.LoadEngdat(record);
    OftpMode mode = loaded.mode;
    if (copy) {
        const std::optional<TPartnerType> type = dialogs_->AskCopyType(info.typ);
        if (!type)
            return;
        // The form was loaded with the source's values; for a copy its name is replaced here, and
        // its layout only when another type was chosen.
        const PartnerCopy made = PartnerManagerRules::CopyOf(loaded.name, loaded.mode, info.typ, *type);
        mode = made.mode;
        form.SetName(made.name);
        if (made.modeChanged)
            form.ChangeCopyMode(mode);
    }
    if (dialogs_->RunPartnerForm(form) != QDialog::Accepted)
        return;
    const OftpPartnerValues values = form.Values();
    bool raised = false;
    if (copy) {
        // The new set must be begun before any value is written, or the copy would overwrite the
        // partner it came from. From here on the record stands for the copy, so its key is taken
        // from the record and not from info.
        record.GetNewSet();
        record.SetL3Type(L3TypeOf(mode));
        // A copy has no earlier state of its own to save against.
        raised = SaveOftpPartner(values, std::nullopt, record);
    } else {
        raised = SaveOftpPartner(values, loaded, record);
    }
    form.SaveEngdat(record);
    if (raised)
        MyWin().ShowMessage(OftpProtocolRules::AdjustedMessage());
    record.SaveCurrentSet();
    // Comes after the record is saved, and uses the record's key, which for a copy is the new one.
    form.SaveCertificates(record.GetKeyCode());
    // The refill replaces the list's contents, so the row passed in is not touched again on this
    // path; the partner is found by its key instead.
    if (form.RefreshList()) {
        DoUpdateList();
        SelectKey(record.GetKeyCode());
        return;
    }
    // The source's row stays as it is, and the copy gets a row of its own.
    if (copy) {
        tree_.AddPartner(record, Trim(values.name));
        return;
    }
    tree_.Update(row, record, true);
    // The group the partner left may hold disabled partners alone now.
    if (record.GetGroup() != info.group)
        tree_.HideInactiveGroups(info.group);
}

// For types without the OFTP form. A record that cannot be opened ends the edit with no dialog,
// and only a result of 1 saves.
void TfrAdressManager::EditOther(TreeRow& row, const TPartnerInfo& info) {
    std::unique_ptr<TPartnerDB> record = Partners().CreatePartnerInstance(info.keyCode, DBMode::Write);
    if (!record)
        return;
    if (TfmPartnerEditDlg::ExecuteEdit(*record) == 1)
        record->SaveCurrentSet();
    tree_.Update(row, *record, true);
}

void TfrAdressManager::AddPartnerGroup() {
    const std::optional<std::string> answer = dialogs_->InputQuery(
        Tr("Enter SSID group name"), Tr("Enter a name for the new partner SSID group. Group names have to be unique."),
        PartnerManagerRules::ProposedGroupName());
    if (!answer)
        return;
    const std::string name = Trim(*answer);
    // No own key is passed, so a name held by any group or partner is refused. The proposed name
    // is free when the dialog opens, but the operator may type another.
    if (const std::optional<std::string> fault = PartnerManagerRules::GroupNameFault(name)) {
        MyWin().ShowError(*fault);
        return;
    }
    const std::string key = Partners().AddGroup(name);
    Partners().SaveGroups();
    tree_.AddGroup(key, name);
}

// Deletes the selected partner or group after a question. The stored data goes first and the row
// last, because the key and caption are read from the row until then.
void TfrAdressManager::Remove() {
    TreeRow* row = tree_.SelectedRow();
    if (!row)
        return;
    if (const ManagedPartnerRow* partner = row->Data<ManagedPartnerRow>()) {
        // Copied because the group's key is still needed after the record has been deleted.
        const TPartnerInfo info = partner->info;
        std::unique_ptr<TPartnerDB> record = Partners().CreatePartnerInstance(info.keyCode, DBMode::Write);
        if (!record)
            return;
        // Must be worked out before the deletion: it looks for a member count of exactly 1, the
        // partner itself, and that count would be 0 afterwards.
        const PartnerRemoval removal = PartnerManagerRules::RemovalOf(info);
        if (!AskYesNo(Tr("Delete partner?"), removal.text))
            return;
        record->DeleteCurrentSet();
        if (removal.lastOfGroup) {
            Partners().DeleteGroup(info.group);
            Partners().SaveGroups();
            // This happens only for a disabled partner, whose row stands under the disabled
            // header. Taking away the group's row therefore leaves the partner's own row in place
            // for the removal below.
            tree_.RemoveGroup(info.group);
        }
    } else if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>()) {
        // Disabled members stand under their own header, so the group's row may look empty while they still name it.
        if (Partners().CountPartnerInGroup(group->key) > 0) {
            MyWin().ShowError(Tr("Only empty groups can be deleted. Please remove all partners from this group in "
                                 "order to delete it."));
            return;
        }
        if (!AskYesNo(Tr("Delete group?"),
                      Format(Tr("Do you really want to delete the group \"%s\"?"), row->Content().caption)))
            return;
        Partners().DeleteGroup(group->key);
        Partners().SaveGroups();
    } else {
        // The disabled header is neither partner nor group and cannot be deleted.
        return;
    }
    tree_.RemoveRow(*row);
    UpdateDetails();
}

// A drop on a partner inside a group counts as a drop on that group. A partner under the disabled
// header, or one outside any group, has no group as parent and gives none. The SSID and connection
// type are not compared here, so the cursor may allow a drop that DropOnGroup then refuses with a
// message.
std::optional<std::string> TfrAdressManager::DropTarget(const std::string& keyCode, const TreeRow& row) const {
    const TreeRow* target = row.Data<ManagedGroupRow>() ? &row : row.Parent();
    const ManagedGroupRow* group = target ? target->Data<ManagedGroupRow>() : nullptr;
    const TreeRow* dragged = tree_.FindPartner(keyCode);
    const ManagedPartnerRow* partner = dragged ? dragged->Data<ManagedPartnerRow>() : nullptr;
    if (!group || !partner || !PartnerManagerRules::CanJoin(partner->info, group->key))
        return std::nullopt;
    return group->key;
}

bool TfrAdressManager::DropOnGroup(const std::string& keyCode, const std::string& groupKey) {
    TOFTPPartnerEdit record;
    if (!record.SetPartner(keyCode))
        return false;
    // Judged by the values in the stored record, not those shown in the tree.
    const TFitsInGroupSet faults = FitsGroup(groupKey, {record.GetSSID(), keyCode, record.GetPartnerType()});
    if (!faults.empty()) {
        MyWin().MessageDialog({.title = Tr("SSID group conflict"),
                               .text = PartnerManagerRules::GroupConflictText(faults),
                               .type = TMsgDlgType::mtWarning});
        return false;
    }
    record.SetGroup(groupKey);
    record.SaveCurrentSet();
    // A partner without a row is still moved; the stored group counts and the result is true.
    if (TreeRow* row = tree_.FindPartner(keyCode))
        tree_.Update(*row, record, true);
    return true;
}

void TfrAdressManager::SendTestFile() {
    const TreeRow* row = tree_.SelectedRow();
    const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
    if (!partner || !JobWizards().executeSendTestFile)
        return;
    // Both operations last until the function returns, so the status line and the insertion of the
    // job fall within them. They end in reverse order, the job creation first.
    const auto user = SysWatch().BeginOperation("USER");
    const auto create = SysWatch().BeginOperation("CREATEJOB");
    JobPtr job = JobWizards().executeSendTestFile(nullptr, partner->info.keyCode);
    if (!job)
        return;
    // The status must come before the insertion, which moves the job away and leaves the pointer
    // null. A standing job reports no file count.
    if (!job->standingJob)
        SysWatch().Status(Format(Tr("Job created containing %d files"), static_cast<int>(job->GetFileList().Count())));
    JobList().InsertJob(std::move(job));
}

void TfrAdressManager::SendPDX() {
    CertJob(JobWizards().executePDXJob);
}

// Shared by the contact data and certificate actions. It checks the type itself and does not rely
// on the action being disabled, so a direct call for another type does nothing.
void TfrAdressManager::CertJob(const std::function<JobPtr(QWidget*, const std::string&)>& entry) {
    const TreeRow* row = tree_.SelectedRow();
    const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
    if (!partner || !entry || !PartnerManagerRules::SendsContactData(partner->info.typ))
        return;
    if (JobPtr job = entry(this, partner->info.keyCode))
        JobList().InsertJob(std::move(job));
}

} // namespace qx5
