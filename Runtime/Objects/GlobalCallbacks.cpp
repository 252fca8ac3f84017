#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
// Constant-initialised and never destroyed, so registrations from any static initialiser or
// destructor find it.
constinit GlobalCallbacks s_GlobalCallbacks;
} // namespace

GlobalCallbacks& GlobalCallbacks::Get()
{
    return s_GlobalCallbacks;
}
