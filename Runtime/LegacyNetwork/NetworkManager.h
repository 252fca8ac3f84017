#pragma once
// The network manager of the legacy multiplayer layer. Least real form: the ping service only.
// Pings are measured one after another on the manager's ping thread, which runs while pings are
// queued and ends when the queue is empty; the measurement itself is the platform's (installed at
// start-up), and without one a ping ends at once, unmeasured (time -1).
//
// PingWrapper may be called from any thread.
class Ping;

// Measures one ping: owns one reference to the record and releases it on every way out; sets the
// record done on every way out too.
using PingImplementation = void (*)(Ping* ping);
// The platform's measurement; null removes it.
void SetPingImplementation(PingImplementation implementation);

class NetworkManager
{
public:
    // Takes a reference on the ping and queues it for the ping thread, starting the thread when it
    // is not running.
    void PingWrapper(Ping* ping);
    // Blocks until the ping thread has measured every queued ping and ended.
    void WaitForPingThread();
};

NetworkManager& GetNetworkManager();
