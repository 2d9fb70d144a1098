/*
 * Hands the connection's parameters to the engine and keeps the id it returns.
 */
#include "channels/abstract_line.h"

#include "common/events/odette_interface.h"

#include <utility>

namespace qx5 {

void L3AbstractLine::BeginConnection(TOFTPParams params) {
    connId_ = OdetteInterface().BeginConnection(std::move(params));
}

} // namespace qx5
