#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

class TOFTPPartnerRead;

/// The ISDN partners that keep a channel for themselves (partner option "VIP" above 0), and the numbers they call
/// from. While some ISDN channel is taken, only they may start a job or be let in. Read from the partner table, and
/// read again whenever that has changed. Used under the channel lock only.
class TVIPList {
public:
    TVIPList();
    ~TVIPList();
    TVIPList(const TVIPList&) = delete;
    TVIPList& operator=(const TVIPList&) = delete;

    /// The VIP partners; 0 when the channel table has fewer than two ISDN slots, where the rules never apply.
    int GetVIPCount(int isdnSlots);
    /// Whether a VIP partner calls from `number`: one of their numbers contains it, or it contains one of them.
    bool IsVIP(std::string_view number);

private:
    void ReloadIfChanged();
    void ReloadCache();

    std::unique_ptr<TOFTPPartnerRead> partners_; ///< none while the table cannot be opened
    bool loaded_ = false;
    int vipCount_ = 0;
    std::vector<std::string> vipNumbers_;
};

} // namespace qx5
