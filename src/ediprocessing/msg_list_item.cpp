/*
 * Keeps an entry's action states and its overall state, and passes each real change up through the
 * parents to the owning list. SetAction and SetState come in pairs: one form takes the owner's
 * lock, the other relies on the caller's hold. Both forms share ApplyAction or ApplyState, which
 * tell whether anything changed, so setting an equal value reports nothing. Action changes ask for
 * an archive update, state changes do not.
 */
#include "ediprocessing/msg_list_item.h"

#include "ediprocessing/message_list.h"

namespace qx5 {

std::unique_lock<ArchiveLock> TMsgListItem::LockOwner() const {
    return owner_ ? std::unique_lock(owner_->Mutex()) : std::unique_lock<ArchiveLock>();
}

bool TMsgListItem::ApplyAction(TActionKind kind, int state, DateTime when, std::optional<std::string> extra) {
    TActionState& action = actions_[static_cast<std::size_t>(kind)];
    // Without `extra` the text held so far stays; an empty string that is given replaces it.
    TActionState changed{state, when, extra.value_or(action.extra)};
    if (changed == action)
        return false;
    action = std::move(changed);
    return true;
}

void TMsgListItem::SetAction(TActionKind kind, int state, DateTime when, std::optional<std::string> extra) {
    const auto lock = LockOwner();
    if (ApplyAction(kind, state, when, std::move(extra)))
        Changed(lock, true);
}

void TMsgListItem::SetAction(const ArchiveLockHeld& held, TActionKind kind, int state, DateTime when,
                             std::optional<std::string> extra) {
    if (ApplyAction(kind, state, when, std::move(extra)))
        DoChanged(held, true);
}

void TMsgListItem::SetActionExtra(TActionKind kind, std::string extra) {
    const auto lock = LockOwner();
    const TActionState& action = Action(kind);
    if (ApplyAction(kind, action.state, action.when, std::move(extra)))
        Changed(lock, true);
}

/// A child's state is its parent's: the change goes to the parent unless the parent has it already.
TMsgListItem& TMsgListItem::StateHolder(TMessageState state) {
    return parent_ && parent_->state_ != state ? parent_->StateHolder(state) : *this;
}

TMsgListItem* TMsgListItem::ApplyState(TMessageState state) {
    if (state == state_)
        return nullptr;
    // With parent and child at msNew, setting the child to msProcessed changes the parent and all
    // its children. With the parent at msProcessed already, this child alone changes.
    TMsgListItem& holder = StateHolder(state);
    holder.state_ = state;
    for (const auto& child : holder.children_)
        child->state_ = state;
    return &holder;
}

void TMsgListItem::SetState(TMessageState state) {
    const auto lock = LockOwner();
    if (TMsgListItem* holder = ApplyState(state))
        holder->Changed(lock, false);
}

void TMsgListItem::SetState(const ArchiveLockHeld& held, TMessageState state) {
    if (TMsgListItem* holder = ApplyState(state))
        holder->DoChanged(held, false);
}

TMsgListItem& TMsgListItem::AddMsg() {
    // Children are held by pointer, so the returned reference stays valid when the vector grows.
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

void TMsgListItem::Changed(const std::unique_lock<ArchiveLock>& lock, bool updateDB) {
    // Without an owner no lock was taken, and there is no list to tell.
    if (lock.owns_lock())
        DoChanged(lock, updateDB);
}

void TMsgListItem::DoChanged(const ArchiveLockHeld& held, bool updateDB) {
    // An inactive entry anywhere on the way up stops the report.
    if (!doUpdateActive_)
        return;
    if (parent_)
        parent_->DoChanged(held, updateDB);
    else if (owner_)
        owner_->ItemChanged(held, *this, updateDB);
}

} // namespace qx5
