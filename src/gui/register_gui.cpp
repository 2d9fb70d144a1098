/*
 * Describes the parts that the main window and its dialogs are put together from: settings sheets,
 * hosted pages, wizards, print dialogs and partner pages. A hosted page is a set of callbacks
 * around one widget. Its create callback makes the widget, and the others get it back as a plain
 * QWidget and cast it to its real class. The wizards are reached through hooks shared by the whole
 * program. HostedPages fills these hooks before it describes the pages, because the job list looks
 * at them while its description is built.
 */
#include "gui/register_gui.h"

#include "ediprocessing/edi_auto_convert.h"
#include "email/email_module.h"
#include "gui/certificates/oftp2_security_page.h"
#include "gui/contact/pdx_preferences_page.h"
#include "gui/contact/station_info_page.h"
#include "gui/edi/edi_module_page.h"
#include "gui/edi/select_identity_dialog.h"
#include "gui/edi_settings/auto_rules_page.h"
#include "gui/edi_settings/edi_options_tree.h"
#include "gui/edi_settings/global_vars_page.h"
#include "gui/edi_settings/partner_edi_page.h"
#include "gui/edi_settings/print_rules_dialog.h"
#include "gui/email/email_pages.h"
#include "gui/engdat/engdat_partner_page.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/eps/eps_option_pages.h"
#include "gui/eps/eps_partner_pages.h"
#include "gui/folders/folder_browser.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/jobs/new_job/new_job_wizard.h"
#include "gui/option_pages/general_page.h"
#include "gui/option_pages/http_server_page.h"
#include "gui/option_pages/oftp_page.h"
#include "gui/options/isdn_page.h"
#include "gui/options/more_pages.h"
#include "gui/options/user_lookup_page.h"
#include "gui/partner_edit/edit_page_registry.h"
#include "gui/partner_wizard/partner_wizard.h"
#include "gui/partners/partner_manager.h"
#include "gui/print/label_print_dialog.h"
#include "gui/security/security_pages.h"
#include "gui/security/trust_list_page.h"
#include "gui/security/trusted_issuers_page.h"
#include "gui/transports/as2_option_page.h"
#include "gui/transports/as2_partner_pages.h"
#include "gui/transports/ftp_partner_pages.h"
#include "gui/transports/sftp_option_page.h"
#include "gui/transports/sftp_partner_pages.h"
#include "gui/users/users_pages.h"
#include "gui/widgets/background_task.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {

// The order of the Add calls is what the settings tree shows, so a new sheet belongs where it
// should appear, not simply at the end.
void RegisterOptionSheets(OptionSheets& sheets, const std::string& serviceUnit) {
    sheets.Add(GeneralOptionSheet());
    sheets.Add(ProxyOptionSheet());
    sheets.Add(BackupOptionSheet());
    sheets.Add(ServiceOptionSheet(serviceUnit));
    sheets.Add(MultimandantOptionSheet());
    sheets.Add(OftpOptionSheet());
    sheets.Add(IsdnOptionSheet());
    sheets.Add(EngDatOptionSheet());
    sheets.Add(PostProcessOptionSheet());
    sheets.Add(Oftp2SecurityOptionSheet());
    sheets.Add(SecurityOptionSheet());
    sheets.Add(SecuritySourcesOptionSheet());
    sheets.Add(SecurityCertsOptionSheet());
    sheets.Add(PDXPreferencesOptionSheet());
    sheets.Add(AS2OptionSheet());
    sheets.Add(SFTPServerOptionSheet());
    sheets.Add(EPSGeneralOptionSheet());
    sheets.Add(EPSScriptsOptionSheet());
    sheets.Add(StationInfoOptionSheet());
    sheets.Add(UserLookupOptionSheet());
    sheets.Add(ExternalControlOptionSheet());
    sheets.Add(HttpServerOptionSheet());
    sheets.Add(UsersOptionSheet());
    sheets.Add(UserGroupsOptionSheet());
    sheets.Add(AutoRulesOptionSheet());
    sheets.Add(EdiGlobalVarsOptionSheet());
    sheets.Add(EpsGlobalVarsOptionSheet());
    // In every program that has mail at all, whether or not its module got going.
    for (OptionSheet& sheet :
         EmailOptionSheets([]() -> TMailSaver& { return Service<EmailModule>().Configuration(); })) {
        // The lambda looks for the module each time it is called, not once at registration, so the
        // answer follows whether the module is registered at that moment. It has to be set before
        // the next line, which moves the sheet away.
        sheet.offered = [] { return FindService<EmailModule>() != nullptr; };
        sheets.Add(std::move(sheet));
    }
    // The tabs are registered before the factory is handed over, because the local pointer is
    // empty after the move in the last call.
    auto tabs = std::make_shared<SettingsTabSheetFactory>();
    RegisterMessageTypeTabs(*tabs);
    // Whether EDI runs is also asked through a lambda, so EDIAutoProc may still return null while
    // the sheets are being registered.
    AddEdiOptionSheets(sheets, std::move(tabs), [] { return EDIAutoProc() != nullptr; });
}

namespace {

// The cast is unchecked. It holds only for a widget made by the create callback of the same
// HostedPage, here a FolderBrowser; a callback copied to another page needs that page's own cast.
FolderBrowser& Browser(QWidget& page) {
    return static_cast<FolderBrowser&>(page);
}

// Maps a tree node to the view that the browser lists. Any id other than the two tested gives the
// incoming view, so the parent node "dirs" shows the same as "dirsindir". The ids must match those
// of the children in FolderPage, and a new child without a case here would show incoming files.
TShowDirType ViewOfNode(const std::string& id) {
    if (id == "dirsoutdir")
        return TShowDirType::sdtOutdir;
    if (id == "dirssent")
        return TShowDirType::sdtSent;
    return TShowDirType::sdtIndir;
}

// All four nodes share one FolderBrowser. Selecting another of them only makes the browser read
// its list again with a different view, while onLeave stops the browser's threads.
HostedPage FolderPage() {
    return {.node = {"dirs", TrNoop("Folders"), Ico::folders},
            .children = {{"dirsindir", TrNoop("Incoming"), Ico::incoming},
                         {"dirsoutdir", TrNoop("Outstanding outgoing"), Ico::outgoing},
                         {"dirssent", TrNoop("Finished outgoing"), Ico::ok}},
            .create = [](QWidget* parent) -> QWidget* { return new FolderBrowser(parent); },
            .onSelect = [](QWidget& page, const std::string& id) { Browser(page).ReadPartnerList(ViewOfNode(id)); },
            .onLeave = [](QWidget& page) { Browser(page).StopThreads(); },
            .onFree = [](QWidget& page) { Browser(page).FreeFrame(); },
            .toolActions =
                [](QWidget& page) {
                    // The pointers refer to actions that the browser returns by reference, so the
                    // caller of toolActions gets no ownership of them.
                    return std::vector<QAction*>{&Browser(page).ShowEngdat(), &Browser(page).ViewAll()};
                },
            .retranslate = [](QWidget& page) { Browser(page).Retranslate(); }};
}

JobListFrame& Jobs(QWidget& page) {
    return static_cast<JobListFrame&>(page);
}

HostedPage JobListPage() {
    // Here newJob is decided at once, while the description is built, whereas toolActions and
    // fileActions ask JobWizards each time they are called. The wizards must therefore be wired
    // before this function runs, or newJob stays null.
    return {
        .node = {"joblist", TrNoop("Job list"), Ico::jobList},
        .create = [](QWidget* parent) -> QWidget* { return new JobListFrame(parent); },
        .onSelect =
            [](QWidget& page, const std::string&) {
                // InitFrame runs at each selection and also from bindCount, so it has to put up
                // with being called repeatedly.
                Jobs(page).InitFrame();
                Jobs(page).UpdateActions();
            },
        .toolActions =
            [](QWidget& page) {
                std::vector<QAction*> actions{&Jobs(page).EditJob(), &Jobs(page).SendNow(), &Jobs(page).RemoveJob()};
                // With the wizard wired, the new job action goes to the front, giving NewJob,
                // EditJob, SendNow, RemoveJob; without it the list starts at EditJob.
                if (JobWizards().execute)
                    actions.insert(actions.begin(), &Jobs(page).NewJob());
                return actions;
            },
        .retranslate = [](QWidget& page) { Jobs(page).Retranslate(); },
        // The frame follows the job list from the start, so that its node shows how many jobs wait.
        .bindCount =
            [](QWidget& page, std::function<void(int)> show) {
                // The handler is set before InitFrame, so a count change raised while the frame
                // fills already reaches the tree. It takes the frame as its argument and needs to
                // hold only the moved `show`.
                Jobs(page).OnJobCountChange = [show = std::move(show)](JobListFrame& frame) { show(frame.JobCount()); };
                Jobs(page).InitFrame();
            },
        .newJob = JobWizards().execute
                      ? std::function<void(QWidget&)>([](QWidget& page) { Jobs(page).NewJobExecute(); })
                      : nullptr,
        .fileActions =
            [](QWidget& page) {
                return JobWizards().executeSendTestFile ? std::vector<QAction*>{&Jobs(page).SendTestFile()}
                                                        : std::vector<QAction*>{};
            }};
}

TfrEDIModule& EdiMessages(QWidget& page) {
    return static_cast<TfrEDIModule&>(page);
}

namespace {

/// The EDI page in the main window: its counts show on the tree's nodes.
class EdiPageHost final : public IEDIModuleHost {
public:
    EdiPageHost(QWidget& page, std::function<void(const std::string&, int)> show)
        : page_(page), show_(std::move(show)) {}
    void ShowCount(const std::string& nodeId, int count) override { show_(nodeId, count); }
    bool RunInBackground(const std::string& text, const std::function<void()>& work,
                         const std::function<void()>& cancel) override {
        // The qx5:: is needed: without it the lookup would stop at this member function, which has
        // no parameter for the parent widget, and the call would not compile.
        return qx5::RunInBackground(&page_, text, work, cancel);
    }

private:
    // Held by reference, so the page has to outlive this host. EdiPage gives the host to the very
    // page it refers to.
    QWidget& page_;
    std::function<void(const std::string&, int)> show_;
};

} // namespace

// One TfrEDIModule serves the EDI node and its children. The archives node also has branches that
// growBranch adds at run time; these are selected by their tree item through onSelectBranch
// instead of by a fixed id.
HostedPage EdiPage() {
    return {.node = {"edi", TrNoop("EDI"), Ico::edi},
            .children = {{"ediinbox", TrNoop("Inbox"), Ico::incoming},
                         {"edioutbox", TrNoop("Outbox"), Ico::outgoing},
                         {"ediarchives", TrNoop("Archives"), Ico::folders}},
            // While the EDI processing is down the node shows why, and no box invites work that cannot happen.
            .childrenShown = [](QWidget& page) { return EdiMessages(page).ProcessingRuns(); },
            .create = [](QWidget* parent) -> QWidget* { return new TfrEDIModule(parent); },
            .onSelect = [](QWidget& page, const std::string& id) { EdiMessages(page).SelectNode(id); },
            .growBranch =
                [](QWidget& page, const std::string& id, QTreeWidgetItem& node) {
                    // Only the archives node grows branches; for the other ids the callback does
                    // nothing.
                    if (id == "ediarchives")
                        EdiMessages(page).Archive().UpdateBackupDBList(node);
                },
            .onSelectBranch = [](QWidget& page, QTreeWidgetItem& node) { EdiMessages(page).SelectArchiveNode(node); },
            .onLeave = [](QWidget& page) { EdiMessages(page).Archive().StopArchiveThread(); },
            .onFree = [](QWidget& page) { EdiMessages(page).FreeFrame(); },
            .toolActions = [](QWidget& page) { return EdiMessages(page).Actions().ToolActions(); },
            .retranslate = [](QWidget& page) { EdiMessages(page).Retranslate(); },
            // The page follows the lists from the start, so that the nodes show how many messages are new.
            .bindNodeCounts =
                [](QWidget& page, std::function<void(const std::string&, int)> show) {
                    // The host goes in before InitFrame, so that counts found during the first
                    // filling have somewhere to go.
                    EdiMessages(page).SetHost(std::make_unique<EdiPageHost>(page, std::move(show)));
                    EdiMessages(page).InitFrame();
                },
            .fileActions = [](QWidget& page) { return EdiMessages(page).Actions().FileActions(); }};
}

TfrAdressManager& Contacts(QWidget& page) {
    return static_cast<TfrAdressManager&>(page);
}

HostedPage PartnerPage() {
    return {.node = {"contacts", TrNoop("Partners"), Ico::partners},
            .adminOnly = true,
            .create = [](QWidget* parent) -> QWidget* {
                // This frame is filled as soon as it is created, since the page has no count
                // callback that would do it, and onSelect only refreshes the details.
                auto* frame = new TfrAdressManager(parent);
                frame->InitFrame();
                return frame;
            },
            .onSelect = [](QWidget& page, const std::string&) { Contacts(page).UpdateDetails(); },
            .toolActions = [](QWidget& page) { return Contacts(page).Actions().ToolActions(); },
            .retranslate = [](QWidget& page) { Contacts(page).Retranslate(); }};
}

/// The wizards that the job list, the partner manager and the window's "New job..." start.
void WireWizards() {
    // The hooks are replaced as a whole, so a member not named here falls back to its default.
    // Each call makes a new NewJobWizard that lives until its function returns, so no state
    // carries over from one run to the next.
    JobWizards() = {
        .execute = [](QWidget* owner) { return NewJobWizard(owner).Execute(); },
        .executeSendTestFile =
            [](QWidget* owner, const std::string& keyCode) { return NewJobWizard(owner).ExecuteSendTestFile(keyCode); },
        .executePDXJob = [](QWidget* owner,
                            const std::string& keyCode) { return NewJobWizard(owner).ExecutePDXJob(keyCode); },
        .executeCertJob = [](QWidget* owner) { return NewJobWizard(owner).ExecuteCertJob(); },
        .executeCertDeliver =
            [](QWidget* owner, const std::string& keyCode) {
                return NewJobWizard(owner).ExecuteCertJob(keyCode, CertJobType::cjtDeliver);
            },
        .executeCertRequest =
            [](QWidget* owner, const std::string& keyCode) {
                return NewJobWizard(owner).ExecuteCertJob(keyCode, CertJobType::cjtRequest);
            }};
    PartnerWizard() = {.execute = [](QWidget* owner) { return AddPartnerWithWizard(owner); }};
    WireEngpartDialogs();
    // Returns the chosen position in the dialog's list, or nothing if the operator cancels. A
    // `current` outside the list leaves the dialog's own preselection: with three identities, 2 is
    // preselected, while -1 and 3 are ignored.
    IdentityPicker() = [](QWidget* owner, int current) -> std::optional<int> {
        TfmSelectIdentity dialog(Tr("Identity"), Tr("Select the identity to use."), owner);
        if (current >= 0 && current < dialog.Identities().count())
            dialog.Identities().setCurrentIndex(current);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Identities().currentIndex();
    };
}

} // namespace

std::vector<HostedPage> HostedPages() {
    // Has to come first: JobListPage copies the presence of the job wizard into its newJob
    // callback, which would be missing if the hooks were filled afterwards.
    WireWizards();
    return {JobListPage(), FolderPage(), EdiPage(), PartnerPage()};
}

// The dialog is registered under its interface, so code that prints can ask for I4902PrintDialog
// without depending on Qt.
void RegisterPrintDialogs(Services& services) {
    services.Adopt<I4902PrintDialog>(std::make_unique<QtLabelPrintDialog>());
}

void RegisterPartnerEditPages(Services& services, bool manualMode) {
    // The registry is added to the services first, and the calls below fill it through this
    // reference. They run in the order in which the pages are to be registered.
    TPartnerEditPages& pages = services.Add<TPartnerEditPages>();
    pages.manualMode = manualMode;
    RegisterEngdatPartnerPage();
    RegisterAS2PartnerPages(pages);
    RegisterFTPPartnerPages(pages);
    RegisterSFTPPartnerPages(pages);
    RegisterPartnerEdiPages(pages);
    RegisterEPSPartnerPages(pages);
}

} // namespace qx5
