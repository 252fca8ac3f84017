#pragma once
// The ping worker of the legacy networking layer: runs the system's ping once on the record's
// address and stores the minimum echo time in whole milliseconds (-1 when it failed).
#include <string>

class Ping;

// The body of the ping thread. It owns one reference to the record and releases it on every way
// out; done is set on every way out too.
void PingImpl(Ping* ping);

// The ping program ("/bin/ping"); tests put a double here.
void SetPingProgram(const std::string& path);
// The wait between two looks at the running ping (half a second).
void SetPingPollInterval(unsigned microseconds);
