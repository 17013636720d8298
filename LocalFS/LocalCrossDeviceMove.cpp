/*
 * Moves an item by copying it and then removing the source, so a copy that throws never reaches
 * the removal.
 */
#include "LocalFS/LocalCrossDeviceMove.h"

#include "LocalFS/LocalTreeCopy.h"
#include "LocalFS/LocalTreeRemoval.h"

namespace corvane::LocalCrossDeviceMove {

void move(const std::string &source, const std::string &target, const std::string &reportedPath,
          std::stop_token stop)
{
    LocalTreeCopy::copy(source, target, reportedPath, stop);
    LocalTreeRemoval::remove(source, reportedPath);
}

} // namespace corvane::LocalCrossDeviceMove
