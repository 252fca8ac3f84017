#include "Runtime/LegacyNetwork/NetworkManager.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/Ping.h"

namespace
{
std::atomic<PingImplementation> s_PingImplementation{nullptr};

// The queue of the ping thread. The thread is joined before another starts and when the process
// ends, so that no measurement outlives the program's statics.
struct PingQueue
{
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Ping*> pending;
    bool running = false;
    Thread thread;

    ~PingQueue() { thread.WaitForExit(false); }
};

PingQueue& Queue()
{
    static PingQueue queue;
    return queue;
}

void MeasureWithoutPlatform(Ping* ping)
{
    ping->SetTime(-1);
    ping->SetIsDone(true);
    ping->Release();
}

void* PingThreadMain(void*)
{
    PingQueue& queue = Queue();
    for (;;)
    {
        Ping* ping = nullptr;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            if (queue.pending.empty())
            {
                queue.running = false;
                queue.idle.notify_all();
                return nullptr;
            }
            ping = queue.pending.front();
            queue.pending.pop_front();
        }
        const PingImplementation measure = s_PingImplementation.load(std::memory_order_acquire);
        (measure != nullptr ? measure : &MeasureWithoutPlatform)(ping);
    }
}
} // namespace

void SetPingImplementation(PingImplementation implementation)
{
    s_PingImplementation.store(implementation, std::memory_order_release);
}

void NetworkManager::PingWrapper(Ping* ping)
{
    if (ping == nullptr)
        return;
    ping->Retain();
    PingQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.pending.push_back(ping);
    if (queue.running)
        return;
    // The last thread has left its loop (it cleared running under the lock), so joining it is quick.
    queue.thread.WaitForExit(false);
    queue.thread.SetName("Ping Thread");
    queue.running = queue.thread.Run(&PingThreadMain, nullptr);
    if (!queue.running)
    {
        queue.pending.pop_back();
        MeasureWithoutPlatform(ping);
    }
}

void NetworkManager::WaitForPingThread()
{
    PingQueue& queue = Queue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.idle.wait(lock, [&queue] { return !queue.running; });
    // The thread has left its loop: joining it is quick, and leaves no thread behind.
    queue.thread.WaitForExit(false);
}

namespace
{
NetworkManager* s_InstalledManager = nullptr;
const unsigned short kDefaultFacilitatorPort = 50005;

int NoTransport(const char* what)
{
    ErrorString(Format("%s failed: this player has no network transport.", what).c_str());
    return kCreateSocketOrThreadFailure;
}
} // namespace

int NetworkManager::InitializeServer(int, unsigned short, bool)
{
    return NoTransport("Starting a server");
}

int NetworkManager::Connect(const std::string&, int, int, const std::string&)
{
    return NoTransport("Connecting");
}

int NetworkManager::Connect(const std::vector<std::string>&, int, int, const std::string&)
{
    return NoTransport("Connecting");
}

int NetworkManager::Connect(RakNetGUID, int, const std::string&)
{
    return NoTransport("Connecting");
}

void NetworkManager::Disconnect(int, bool)
{
}

int NetworkManager::GetNetworkViewIDOwner(const NetworkViewID&)
{
    return -1;
}

Object* NetworkManager::Instantiate(Object&, const Vector3f&, const Quaternionf&, unsigned)
{
    NoTransport("Network instantiation");
    return nullptr;
}

int NetworkManager::TestConnection(bool, bool)
{
    return -2;
}

SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve && m_FacilitatorAddress == UNASSIGNED_SYSTEM_ADDRESS)
        m_FacilitatorAddress =
            SystemAddress(GetMasterServerInterface().GetMasterServerAddress().binaryAddress, kDefaultFacilitatorPort);
    return m_FacilitatorAddress;
}

std::string NetworkManager::GetIPAddress(int)
{
    return UNASSIGNED_SYSTEM_ADDRESS.ToString(false);
}

int NetworkManager::GetPort(int)
{
    return 0;
}

std::string NetworkManager::GetGUID(int)
{
    return RakNetGUID().ToString();
}

double NetworkManager::GetTime()
{
    return GetTimeSinceStartup();
}

NetworkManager& GetNetworkManager()
{
    static NetworkManager withoutTransport;
    return s_InstalledManager != nullptr ? *s_InstalledManager : withoutTransport;
}

void SetNetworkManager(NetworkManager* manager)
{
    s_InstalledManager = manager;
}

namespace
{
bool IsLoopback(uint32_t hostOrder)
{
    return (hostOrder >> 24) == 127;
}

bool IsPrivateOrLocal(uint32_t a)
{
    return IsLoopback(a) || (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE ||
           a == 0;
}

template<class Visit>
void ForEachIPv4(Visit visit)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
            if (visit(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr))
                break;
    freeifaddrs(list);
}
} // namespace

std::string GetLocalIP()
{
    std::string found = "127.0.0.1";
    ForEachIPv4(
        [&found](uint32_t address)
        {
            if (IsLoopback(ntohl(address)))
                return false;
            found = SystemAddress(address, 0).ToString(false);
            return true;
        });
    return found;
}

bool CheckForPublicAddress()
{
    bool found = false;
    ForEachIPv4([&found](uint32_t address) { return found = !IsPrivateOrLocal(ntohl(address)); });
    return found;
}
