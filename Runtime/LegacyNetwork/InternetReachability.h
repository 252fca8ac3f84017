#pragma once
// How the internet can be reached: 0 not reachable, 1 through the carrier's data network, 2
// through a local area network. This player does not probe the network: it answers 2 unless a
// test or a shell sets another value. Main thread.

int GetInternetReachability();
void SetInternetReachability(int reachability);
