#include "ediprocessing/msg_list_item.h"

#include "ediprocessing/message_list.h"

namespace qx5 {

void TMsgListItem::SetAction(TActionKind kind, int state, DateTime when, std::optional<std::string> extra) {
    TActionState& action = actions_[static_cast<std::size_t>(kind)];
    TActionState changed{state, when, extra.value_or(action.extra)};
    if (changed == action)
        return;
    action = std::move(changed);
    DoChanged(true);
}

void TMsgListItem::SetActionExtra(TActionKind kind, std::string extra) {
    const TActionState& action = Action(kind);
    SetAction(kind, action.state, action.when, std::move(extra));
}

void TMsgListItem::SetState(TMessageState state) {
    if (state == state_)
        return;
    if (parent_ && parent_->state_ != state) {
        parent_->SetState(state);
        return;
    }
    state_ = state;
    for (const auto& child : children_)
        child->state_ = state;
    DoChanged(false);
}

TMsgListItem& TMsgListItem::AddMsg() {
    auto& child = *children_.emplace_back(std::make_unique<TMsgListItem>());
    child.parent_ = this;
    child.owner_ = owner_;
    child.viewMode = viewMode;
    return child;
}

void TMsgListItem::SetOwner(TMessageList* owner) {
    owner_ = owner;
    for (const auto& child : children_)
        child->SetOwner(owner);
}

void TMsgListItem::DoChanged(bool updateDB) {
    if (!doUpdateActive_)
        return;
    if (parent_)
        parent_->DoChanged(updateDB);
    else if (owner_)
        owner_->ItemChanged(*this, updateDB);
}

} // namespace qx5
