// What the partner page does to partners and SSID groups.

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/partner_edit/partner_edit_dialog.h"
#include "gui/partners/ask_yes_no.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/partners/partner_manager.h"
#include "gui/partners/partner_select_rules.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_base.h"
#include "partners/oftp_partner_edit.h"
#include "partners/ssid_groups.h"
#include "platform/format.h"

#include <QAction>

namespace qx5 {
namespace {

/// Why a group name cannot be given; none when it can. `ownKey` may keep its own name in other letter case.
std::optional<std::string> GroupNameFault(const std::string& name, std::string_view ownKey = {}) {
    if (name.empty())
        return Tr("SSID group names cannot be emtpy");
    const std::string holder = Partners().NameToKeyCode(name);
    if (!holder.empty() && holder != ownKey)
        return Format(Tr("A SSID group or partner named \"%s\" already exists. Group names have to be unique."), name);
    return std::nullopt;
}

} // namespace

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
    SelectKey(made.back());
    UpdateDetails();
}

void TfrAdressManager::Edit(bool copy) {
    TreeRow* row = SelectedRow();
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
    const TPartnerInfo info = partner->info;
    if (TOFTPPartnerBase::Supports(info.typ))
        EditOftp(*row, info, copy);
    else if (!copy)
        EditOther(*row, info);
    UpdateDetails();
}

void TfrAdressManager::RenameGroup(TreeRow& row, const std::string& groupKey) {
    const std::optional<std::string> answer =
        inputQuery(Tr("Change SSID group name"), Tr("Enter a new SSID group name"), Partners().KeyCodeToName(groupKey));
    if (!answer)
        return;
    const std::string name = Trim(*answer);
    if (const std::optional<std::string> fault = GroupNameFault(name, groupKey)) {
        MyWin().ShowError(*fault);
        return;
    }
    Partners().SetGroupName(groupKey, name);
    Partners().SaveGroups();
    model_.Update(row, [&](RowContent& content) { content.caption = name; });
    model_.Sort(model_.Root());
    ApplyHidden();
    Select(row);
}

void TfrAdressManager::EditOftp(TreeRow& row, const TPartnerInfo& info, bool copy) {
    TOFTPPartnerEdit record;
    if (!record.SetPartner(info.keyCode))
        return;
    const OftpPartnerValues loaded = LoadOftpPartner(record);
    TfmAdressEdit form(this);
    form.partnerKeyCode = info.keyCode;
    form.bIsCopy = copy;
    form.Load(loaded);
    form.LoadEngdat(record);
    OftpMode mode = loaded.mode;
    if (copy) {
        const std::optional<TPartnerType> type = askCopyType(info.typ);
        if (!type)
            return;
        if (*type == info.typ) {
            form.SetName(loaded.name + " " + Tr("(Copy)"));
        } else {
            mode = *type == TPartnerType::ptOFTP_ISDN ? OftpMode::isdn
                   : *type == TPartnerType::ptOFTP2   ? OftpMode::tls
                                                      : OftpMode::tcp;
            form.SetName(loaded.name + " (" + PartnerTypeToString(*type) + ")");
            form.ChangeCopyMode(mode);
        }
    }
    if (runPartnerForm(form) != QDialog::Accepted)
        return;
    const OftpPartnerValues values = form.Values();
    bool raised = false;
    if (copy) {
        record.GetNewSet();
        record.SetL3Type(L3TypeOf(mode));
        raised = SaveOftpPartner(values, std::nullopt, record);
    } else {
        raised = SaveOftpPartner(values, loaded, record);
    }
    form.SaveEngdat(record);
    if (raised)
        MyWin().ShowMessage(Tr("The selected security / OFTP2 features require OFTP v2.0") + "\n" +
                            Tr("Protocol version has been adjusted."));
    record.SaveCurrentSet();
    form.SaveCertificates(record.GetKeyCode());
    if (form.FRefreshList) {
        DoUpdateList();
        SelectKey(record.GetKeyCode());
        return;
    }
    if (copy) {
        RowRef added =
            model_.Add(model_.Root(), {.caption = Trim(values.name),
                                       .data = std::make_shared<ManagedPartnerRow>(record.GetPartnerInfo())});
        UpdateItem(*added, record, true);
        return;
    }
    UpdateItem(row, record, true);
    // The group the partner left may hold disabled partners alone now.
    if (record.GetGroup() != info.group)
        HideInactiveGroups(info.group);
}

void TfrAdressManager::EditOther(TreeRow& row, const TPartnerInfo& info) {
    std::unique_ptr<TPartnerDB> record = Partners().CreatePartnerInstance(info.keyCode, DBMode::Write);
    if (!record)
        return;
    if (TfmPartnerEditDlg::ExecuteEdit(*record) == 1)
        record->SaveCurrentSet();
    UpdateItem(row, *record, true);
}

void TfrAdressManager::AddPartnerGroup() {
    std::string proposal = Tr("New SSID group");
    for (int n = 2; !Partners().NameToKeyCode(proposal).empty(); ++n)
        proposal = Tr("New SSID group") + " (" + std::to_string(n) + ")";
    const std::optional<std::string> answer =
        inputQuery(Tr("Enter SSID group name"),
                   Tr("Enter a name for the new partner SSID group. Group names have to be unique."), proposal);
    if (!answer)
        return;
    const std::string name = Trim(*answer);
    if (const std::optional<std::string> fault = GroupNameFault(name)) {
        MyWin().ShowError(*fault);
        return;
    }
    const std::string key = Partners().AddGroup(name);
    Partners().SaveGroups();
    RowRef row = model_.Add(model_.Root(),
                            {.caption = name, .image = Ico::partners, .data = std::make_shared<ManagedGroupRow>(key)});
    model_.SetOrder(*row, ListOrder());
    model_.SetExpanded(*row, true);
    ApplyHidden();
    Select(*row);
}

void TfrAdressManager::Remove() {
    TreeRow* row = SelectedRow();
    if (!row)
        return;
    if (const ManagedPartnerRow* partner = row->Data<ManagedPartnerRow>()) {
        const TPartnerInfo info = partner->info;
        std::unique_ptr<TPartnerDB> record = Partners().CreatePartnerInstance(info.keyCode, DBMode::Write);
        if (!record)
            return;
        const bool lastOfGroup =
            !info.group.empty() && !info.enabled && Partners().CountPartnerInGroup(info.group) == 1;
        std::string text = Tr("Do you really want to delete this partner?");
        if (lastOfGroup)
            text += "\n" + Format(Tr("Since this partner is the last of his group, the group %s will be deleted as "
                                     "well."),
                                  Partners().KeyCodeToName(info.group));
        if (!AskYesNo(Tr("Delete partner?"), text))
            return;
        record->DeleteCurrentSet();
        if (lastOfGroup) {
            Partners().DeleteGroup(info.group);
            Partners().SaveGroups();
            if (TreeRow* group = FindGroup(info.group))
                model_.Remove(*group);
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
        return;
    }
    // The next row, else the previous one (its last open descendant), else the parent.
    const TreeRow* next = nullptr;
    if (row) {
        const auto& siblings = row->Parent()->Children();
        const auto at = static_cast<std::size_t>(row->Index());
        if (at + 1 < siblings.size()) {
            next = siblings[at + 1].get();
        } else if (at > 0) {
            next = siblings[at - 1].get();
            while (next->Expanded() && !next->Children().empty())
                next = next->Children().back().get();
        } else if (row->Parent() != &model_.Root()) {
            next = row->Parent();
        }
    }
    const std::string nextKey = [&] {
        if (!next)
            return std::string();
        if (const ManagedPartnerRow* partner = next->Data<ManagedPartnerRow>())
            return partner->info.keyCode;
        if (const ManagedGroupRow* group = next->Data<ManagedGroupRow>())
            return group->key;
        return std::string();
    }();
    const bool nextIsHeader = next && IsDisabledHeader(*next);
    model_.Remove(*row);
    UpdateDisabledGroupCaption(false);
    ApplyHidden();
    if (!nextKey.empty())
        SelectKey(nextKey);
    else if (const RowRef header = disabledGroup_.lock(); header && nextIsHeader)
        Select(*header);
    UpdateDetails();
}

std::optional<std::string> TfrAdressManager::DropTarget(const std::string& keyCode, const TreeRow& row) const {
    const TreeRow* target = row.Data<ManagedGroupRow>() ? &row : row.Parent();
    const ManagedGroupRow* group = target ? target->Data<ManagedGroupRow>() : nullptr;
    const TreeRow* dragged = FindPartner(keyCode);
    const ManagedPartnerRow* partner = dragged ? dragged->Data<ManagedPartnerRow>() : nullptr;
    if (!group || !partner || !TOFTPPartnerBase::Supports(partner->info.typ) || partner->info.group == group->key)
        return std::nullopt;
    return group->key;
}

bool TfrAdressManager::DropOnGroup(const std::string& keyCode, const std::string& groupKey) {
    TOFTPPartnerEdit record;
    if (!record.SetPartner(keyCode))
        return false;
    const TFitsInGroupSet faults = FitsGroup(groupKey, {record.GetSSID(), keyCode, record.GetPartnerType()});
    if (!faults.empty()) {
        const bool ssid = faults.contains(TFitsInGroup::figWrongSSID);
        const bool type = faults.contains(TFitsInGroup::figWrongConnectionType);
        MyWin().MessageDialog(
            {.title = Tr("SSID group conflict"),
             .text = ssid && type ? Tr("The SSID group this partner is assigned to contains at least one partner "
                                       "that is using a different SSID and different connection type. You can only "
                                       "group partners using the same SSID and connection type.")
                     : ssid ? Tr("The SSID group this partner is assigned to contains at least one partner that is "
                                 "using a different SSID. You can only group partners using the same SSID.")
                            : Tr("The SSID group this partner is assigned to contains at least one partner that is "
                                 "using a different connection type. You can only group partners using the same "
                                 "connection type."),
             .type = TMsgDlgType::mtWarning});
        return false;
    }
    record.SetGroup(groupKey);
    record.SaveCurrentSet();
    if (TreeRow* row = FindPartner(keyCode))
        UpdateItem(*row, record, true);
    return true;
}

void TfrAdressManager::SendTestFile() {
    const TreeRow* row = SelectedRow();
    const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
    if (!partner || !JobWizards().executeSendTestFile)
        return;
    const auto user = SysWatch().BeginOperation("USER");
    const auto create = SysWatch().BeginOperation("CREATEJOB");
    JobPtr job = JobWizards().executeSendTestFile(nullptr, partner->info.keyCode);
    if (!job)
        return;
    if (!job->standingJob)
        SysWatch().Status(Format(Tr("Job created containing %d files"), static_cast<int>(job->GetFileList().Count())));
    JobList().InsertJob(std::move(job));
}

void TfrAdressManager::SendPDX() {
    CertJob(JobWizards().executePDXJob);
}

void TfrAdressManager::CertJob(const std::function<JobPtr(QWidget*, const std::string&)>& entry) {
    const TreeRow* row = SelectedRow();
    const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
    if (!partner || !entry ||
        (partner->info.typ != TPartnerType::ptOFTP_TCP && partner->info.typ != TPartnerType::ptOFTP2))
        return;
    if (JobPtr job = entry(this, partner->info.keyCode))
        JobList().InsertJob(std::move(job));
}

} // namespace qx5
