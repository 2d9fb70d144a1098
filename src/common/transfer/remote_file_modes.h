#pragma once

namespace qx5 {

// How the SFTP and FTP clients treat the files on a partner's server.

/// What the client does when the remote file exists already; `sfmAddCounter` overwrites as well.
enum class TSendFileMode { sfmSkip, sfmOverwrite, sfmAddCounter };
/// What the client does with a remote file once it has it.
enum class TReceivedFileMode { rfmNothing, rfmDelete, rfmMove };

} // namespace qx5
