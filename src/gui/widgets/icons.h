#pragma once

#include <QIcon>

namespace qx5 {

/// Every picture that the screens show, by what it means. `Icon` finds it in the desktop's theme, or in Breeze.
enum class Ico {
    none,
    // the page tree and the status nodes
    status,
    jobList,
    folders,
    partners,
    settings,
    edi,
    connectionsByPartner,
    connectionsByTime,
    generalMessages,
    partner,
    // marks of jobs, connections and messages
    ok,
    error,
    active,
    incoming,
    outgoing,
    warning,
    updateAvailable,
    // listener states in the status bar
    listenUnknown,
    listenDisabled,
    listenStarting,
    listening,
    listenFailed,
    // commands
    adminView,
    raisedRights, ///< on a button whose command asks for raised rights
    newJob,
    save,
    quit,
    about,
    help,
    folderOpen,
    tools,
    filter,
    print,
    search,
    replace,
    // security
    certificate,
    trustList,
    trustListOff,
    add,
    remove,
    refresh,
    certificateRequest,
    certificateUnknown,
    edit,
    copy,
    // message structures
    structureGroup,
    structureField,
    // EDI messages and their marks
    message,
    messageFile,
    printFailed,
    exported,
    exportFailed,
    // message classes
    msgVda,
    msgEdifact,
    msgFlatFile,
    msgX12,
    msgXml,
};

QIcon Icon(Ico name);

} // namespace qx5
