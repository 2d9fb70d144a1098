#include "channels/isdn_vip_list.h"

#include "common/errors/fault_report.h"
#include "foundation/text.h"
#include "partners/oftp_partner_read.h"
#include "platform/format.h"

namespace qx5 {

TVIPList::TVIPList() = default;
TVIPList::~TVIPList() = default;

int TVIPList::GetVIPCount(int isdnSlots) {
    if (isdnSlots < 2)
        return 0;
    ReloadIfChanged();
    return vipCount_;
}

bool TVIPList::IsVIP(std::string_view number) {
    ReloadIfChanged();
    // A caller who withholds the number is nobody's: the empty text would be found in every number.
    if (number.empty())
        return false;
    return std::ranges::any_of(vipNumbers_, [number](const std::string& vip) {
        return vip.find(number) != std::string::npos || number.find(vip) != std::string_view::npos;
    });
}

void TVIPList::ReloadIfChanged() {
    if (!loaded_ || !partners_ || partners_->GetChanged())
        ReloadCache();
}

void TVIPList::ReloadCache() try {
    vipCount_ = 0;
    vipNumbers_.clear();
    loaded_ = true;
    if (!partners_)
        partners_ = std::make_unique<TOFTPPartnerRead>();
    for (bool more = partners_->GetFirstSet(); more; more = partners_->GetNextSet()) {
        if (partners_->GetL3Type() != TL3Type::l3tISDN || partners_->GetPriority() <= 0)
            continue;
        ++vipCount_;
        for (const std::string& incoming : ParseCommaText(partners_->GetSpecialFuncs().isdnNrInGoing)) {
            if (const std::string number(Trim(incoming)); !number.empty())
                vipNumbers_.push_back(number);
        }
    }
} catch (const std::exception& error) {
    // Without the table nobody is a VIP, and every caller and job is taken as if none were.
    partners_.reset();
    vipCount_ = 0;
    vipNumbers_.clear();
    LogFault(error, Format("[%s] %s", GradeTag(error), error.what()));
}

} // namespace qx5
