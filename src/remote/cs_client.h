#pragma once

#include "remote/cs_server.h"

namespace qx5 {

/// One remote user of the client/server interface. Under the module's `sect_`.
struct CSServer2::Client {
    struct Rights {
        bool limited = false;        ///< sees only the partners of its groups
        bool canDelete = false;      ///< may delete received files
        bool defaultForward = false; ///< receives deliveries that nobody else is named for
        bool engdatOnly = false;     ///< receives only ENGDAT messages
    };
    /// An upload begun by function 100, for one partner.
    struct Upload {
        bool editJob = false;
        Path temp; ///< the upload folder
        std::string partner;
        std::string keyCode;
    };

    std::string user;
    std::vector<std::string> groups;
    Rights rights;
    int currentConnection = -1;
    Upload upload;
};

} // namespace qx5
