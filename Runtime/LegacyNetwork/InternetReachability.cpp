/*
 * Keeps one process-wide value that the setter replaces and the getter returns.
 */
#include "Runtime/LegacyNetwork/InternetReachability.h"

namespace
{
int s_Reachability = 2;
}

int GetInternetReachability()
{
    return s_Reachability;
}

void SetInternetReachability(int reachability)
{
    s_Reachability = reachability;
}
