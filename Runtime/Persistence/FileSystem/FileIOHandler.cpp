/*
 * Turns an origin and a signed offset into an absolute position; landing past the end is allowed.
 */
#include "Runtime/Persistence/FileSystem/FileIOHandler.h"

bool FileIOHandler::Seek(intptr_t handle, uint64_t position, int64_t offset, FileOrigin origin, uint64_t& target)
{
    int64_t base = 0;
    if (origin == kFileOriginCurrent)
        base = int64_t(position);
    else if (origin == kFileOriginEnd)
        base = int64_t(FileSize(handle));
    else if (origin != kFileOriginBegin)
        return false;
    // From base 10, an offset of -10 lands on 0 and -11 is refused.
    if (offset < 0 && -offset > base)
        return false;
    target = uint64_t(base + offset);
    return true;
}
