#include "gui/register_gui.h"

#include "gui/folders/folder_browser.h"
#include "gui/options/general_page.h"
#include "gui/options/more_pages.h"
#include "gui/options/oftp_page.h"
#include "gui/security/security_pages.h"
#include "platform/format.h"

namespace qx5 {

void RegisterOptionSheets(OptionSheets& sheets, const std::string& serviceUnit) {
    sheets.Add(GeneralOptionSheet());
    sheets.Add(ProxyOptionSheet());
    sheets.Add(BackupOptionSheet());
    sheets.Add(ServiceOptionSheet(serviceUnit));
    sheets.Add(MultimandantOptionSheet());
    sheets.Add(OftpOptionSheet());
    sheets.Add(SecurityOptionSheet());
    sheets.Add(SecuritySourcesOptionSheet());
    sheets.Add(SecurityCertsOptionSheet());
}

} // namespace qx5

namespace qx5 {
namespace {

FolderBrowser& Browser(QWidget& page) {
    return static_cast<FolderBrowser&>(page);
}

TShowDirType ViewOfNode(const std::string& id) {
    if (id == "dirsoutdir")
        return TShowDirType::sdtOutdir;
    if (id == "dirssent")
        return TShowDirType::sdtSent;
    return TShowDirType::sdtIndir;
}

HostedPage FolderPage() {
    return {.node = {"dirs", TrNoop("Folders"), Ico::folders},
            .children = {{"dirsindir", TrNoop("Incoming"), Ico::incoming},
                         {"dirsoutdir", TrNoop("Outstanding outgoing"), Ico::outgoing},
                         {"dirssent", TrNoop("Finished outgoing"), Ico::ok}},
            .create = [](QWidget* parent) -> QWidget* { return new FolderBrowser(parent); },
            .onSelect = [](QWidget& page, const std::string& id) { Browser(page).ReadPartnerList(ViewOfNode(id)); },
            .onLeave = [](QWidget& page) { Browser(page).StopThreads(); },
            .onFree = [](QWidget& page) { Browser(page).FreeFrame(); },
            .toolActions = [](QWidget& page) { return std::vector<QAction*>{&Browser(page).ViewAll()}; }};
}

} // namespace

std::vector<HostedPage> HostedPages() {
    return {FolderPage()};
}

} // namespace qx5
