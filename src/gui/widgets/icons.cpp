/*
 * Turns the program's own icon names into icons of the desktop's theme. Icon first makes sure,
 * once per run, that there is a theme to look in, then finds the row for the name in kIcons and
 * returns the first of its theme names that can be found. When nothing fits, the result is an
 * empty QIcon rather than an error. Results are not kept, so each call searches again.
 */
#include "gui/widgets/icons.h"

#include <QStandardPaths>
#include <array>
#include <mutex>

namespace qx5 {
namespace {

/// Theme names, the first that the theme has wins.
struct IconNames {
    Ico name;
    // Places that a row leaves unfilled are null, as all three are for Ico::none; Icon passes over
    // them.
    std::array<const char*, 3> themeNames;
};

// Rows are found by comparing the name, not by position, so their order is free, but of two rows
// for one name only the first would count. Within a row the order is the preference: Ico::folders
// tries "folder", then "folder-open", then "inode-directory".
constexpr IconNames kIcons[] = {
    {Ico::none, {}},
    {Ico::status, {"view-statistics", "office-chart-pie", "dialog-information"}},
    {Ico::jobList, {"view-list-details", "view-list-text", "document-multiple"}},
    {Ico::folders, {"folder", "folder-open", "inode-directory"}},
    {Ico::partners, {"system-users", "user-group-properties", "im-user"}},
    {Ico::settings, {"configure", "preferences-system", "settings-configure"}},
    {Ico::edi, {"document-edit", "text-x-generic", "document-properties"}},
    {Ico::connectionsByPartner, {"network-workgroup", "system-users", "network-connect"}},
    {Ico::connectionsByTime, {"view-calendar-day", "appointment-new", "chronometer"}},
    {Ico::generalMessages, {"dialog-messages", "mail-message", "dialog-information"}},
    {Ico::partner, {"user-identity", "im-user", "avatar-default"}},
    {Ico::ok, {"emblem-success", "dialog-ok-apply", "checkmark"}},
    {Ico::error, {"emblem-error", "dialog-error", "data-error"}},
    {Ico::active, {"emblem-synchronizing", "view-refresh", "media-playback-start"}},
    {Ico::incoming, {"mail-receive", "download", "go-down"}},
    {Ico::outgoing, {"mail-send", "upload-media", "go-up"}},
    {Ico::warning, {"emblem-warning", "dialog-warning", "data-warning"}},
    {Ico::updateAvailable, {"system-software-update", "update-none", "download"}},
    {Ico::listenUnknown, {"network-offline", "network-disconnect", "dialog-question"}},
    {Ico::listenDisabled, {"network-wired-unavailable", "network-offline", "process-stop"}},
    {Ico::listenStarting, {"network-wired-activated", "network-connect", "view-refresh"}},
    {Ico::listening, {"network-connect", "network-wired", "emblem-success"}},
    {Ico::listenFailed, {"network-error", "network-disconnect", "dialog-error"}},
    {Ico::adminView, {"im-user-busy", "security-high", "user-identity"}},
    {Ico::raisedRights, {"security-high", "dialog-password", "system-lock-screen"}},
    {Ico::newJob, {"document-new", "list-add", "mail-send"}},
    {Ico::save, {"document-save", "media-floppy", "dialog-ok"}},
    {Ico::quit, {"application-exit", "window-close", "process-stop"}},
    {Ico::about, {"help-about", "dialog-information", "help-contents"}},
    {Ico::help, {"help-contents", "help-browser", "help-about"}},
    {Ico::folderOpen, {"document-open-folder", "folder-open", "folder"}},
    {Ico::tools, {"tools", "applications-utilities", "configure"}},
    {Ico::filter, {"view-filter", "view-list-tree", "edit-find"}},
    {Ico::print, {"document-print", "printer", "document-print-preview"}},
    {Ico::search, {"edit-find", "system-search", "search"}},
    {Ico::replace, {"edit-find-replace", "edit-rename", "edit-find"}},
    {Ico::certificate, {"application-certificate", "view-certificate", "security-high"}},
    {Ico::trustList, {"security-high", "view-certificate", "emblem-ok"}},
    {Ico::trustListOff, {"security-low", "dialog-cancel", "process-stop"}},
    {Ico::add, {"list-add", "document-new", "add"}},
    {Ico::remove, {"list-remove", "edit-delete", "remove"}},
    {Ico::refresh, {"view-refresh", "reload", "system-reboot"}},
    {Ico::certificateRequest, {"document-new", "text-x-generic", "document-edit"}},
    {Ico::certificateUnknown, {"security-low", "dialog-warning", "emblem-important"}},
    {Ico::edit, {"document-edit", "document-properties", "edit"}},
    {Ico::copy, {"edit-copy", "edit-paste", "copy"}},
    {Ico::structureGroup, {"folder", "inode-directory", "folder-open"}},
    {Ico::structureField, {"text-plain", "text-x-generic", "document-properties"}},
    {Ico::message, {"text-x-generic", "document-properties", "text-plain"}},
    {Ico::messageFile, {"package-x-generic", "application-x-archive", "folder"}},
    {Ico::printFailed, {"dialog-error", "emblem-error", "process-stop"}},
    {Ico::exported, {"document-export", "document-save-as", "go-next"}},
    {Ico::exportFailed, {"emblem-important", "dialog-warning", "process-stop"}},
    {Ico::msgVda, {"text-x-generic", "text-plain", "document-edit"}},
    {Ico::msgEdifact, {"text-x-script", "text-x-generic", "document-edit"}},
    {Ico::msgFlatFile, {"text-csv", "x-office-spreadsheet", "text-x-generic"}},
    {Ico::msgX12, {"text-x-makefile", "text-x-script", "text-x-generic"}},
    {Ico::msgXml, {"text-xml", "application-xml", "text-html"}},
};

// Changes QIcon's settings for the whole application. The once_flag keeps later calls from
// repeating the folder search and from overriding a theme set in the meantime.
void UseBreezeWhereNoThemeIs() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Platforms without a desktop theme (offscreen, say) look only in the resources.
        QStringList paths = QIcon::themeSearchPaths();
        // Folders already in the list are skipped and new ones go to the end, so the paths that Qt
        // found by itself keep their precedence.
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
            if (!paths.contains(folder))
                paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        // A theme chosen by the desktop stays. "hicolor" counts as none, because it is the common
        // fallback that other themes build on and not a full set of icons.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
            QIcon::setThemeName("breeze");
        // Set even when the desktop has its own theme, so that a name missing there can still come
        // from Breeze.
        QIcon::setFallbackThemeName("breeze");
    });
}

} // namespace

// Must run after the QApplication exists, since the theme settings depend on the platform.
QIcon Icon(Ico name) {
    UseBreezeWhereNoThemeIs();
    for (const IconNames& entry : kIcons) {
        if (entry.name != name)
            continue;
        // Each name is looked up in the fallback theme as well before the next one is tried. A
        // first name that only Breeze has therefore wins over a second name that the desktop's
        // theme has.
        for (const char* themeName : entry.themeNames)
            if (themeName && QIcon::hasThemeIcon(themeName))
                return QIcon::fromTheme(themeName);
        // The row was found but none of its names is available; other rows are not tried.
        return {};
    }
    // Reached by a name that has no row in kIcons.
    return {};
}

} // namespace qx5
