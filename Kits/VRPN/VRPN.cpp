#include "Kits/VRPN/VRPN.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
enum ReportKind : uint8_t
{
    kAnalogReport = 1,
    kButtonReport = 2,
    kTrackerReport = 3,
};
constexpr int kDefaultPort = 3883;
constexpr int64_t kReconnectMs = 500;

std::map<std::string, vrpn_Connection*>& Connections()
{
    static std::map<std::string, vrpn_Connection*> connections;
    return connections;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
double ReadDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(p[i]) << (8 * i);
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}

// Whether a payload has exactly the fields of its kind.
bool PayloadFits(uint8_t kind, const uint8_t* payload, size_t size)
{
    switch (kind)
    {
    case kAnalogReport:
    {
        if (size < 4)
            return false;
        const uint32_t count = Read32(payload);
        return count <= uint32_t(vrpn_CHANNEL_MAX) && size == 4 + 8 * size_t(count);
    }
    case kButtonReport:
        return size == 8;
    case kTrackerReport:
        return size == 4 + 7 * 8;
    default:
        return false;
    }
}

std::vector<uint8_t> Report(uint8_t kind, const std::string& device, const std::vector<uint8_t>& payload)
{
    const std::string name = device.substr(0, 255);
    std::vector<uint8_t> out;
    Put32(out, uint32_t(2 + name.size() + payload.size()));
    out.push_back(kind);
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

timeval Now()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}
} // namespace

vrpn_Connection::vrpn_Connection(const std::string& server) : m_Server(server)
{
}

vrpn_Connection::~vrpn_Connection()
{
    Close();
}

vrpn_Connection* vrpn_Connection::Acquire(const std::string& server)
{
    vrpn_Connection*& connection = Connections()[server];
    if (connection == nullptr)
        connection = new vrpn_Connection(server);
    ++connection->m_RefCount;
    return connection;
}

void vrpn_Connection::Release(vrpn_Connection* connection)
{
    if (connection == nullptr || --connection->m_RefCount > 0)
        return;
    Connections().erase(connection->m_Server);
    delete connection;
}

void vrpn_Connection::Detach(vrpn_BaseClass* remote)
{
    m_Remotes.erase(std::remove(m_Remotes.begin(), m_Remotes.end(), remote), m_Remotes.end());
}

void vrpn_Connection::Close()
{
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
    m_Connecting = m_Connected = false;
    m_Pending.clear();
}

bool vrpn_Connection::Dispatch(const uint8_t* bytes, size_t size, size_t& consumed)
{
    consumed = 0;
    while (size - consumed >= 4)
    {
        const uint8_t* at = bytes + consumed;
        const uint32_t length = Read32(at);
        if (length < 2 || length > kVrpnMaxReportSize)
            return false;
        if (size - consumed - 4 < length)
            return true; // the rest comes later
        const uint8_t kind = at[4];
        const uint8_t nameLength = at[5];
        if (2u + nameLength > length)
            return false;
        const std::string name(reinterpret_cast<const char*>(at + 6), nameLength);
        const uint8_t* payload = at + 6 + nameLength;
        const size_t payloadSize = length - 2 - nameLength;
        if (!PayloadFits(kind, payload, payloadSize))
            return false;
        for (vrpn_BaseClass* remote : std::vector<vrpn_BaseClass*>(m_Remotes))
            if (remote->GetDeviceName() == name)
                remote->Deliver(kind, payload, payloadSize);
        consumed += 4 + length;
    }
    return true;
}

void vrpn_Connection::mainloop()
{
    if (m_Socket < 0)
    {
        if (m_Refused || NowMs() < m_NextAttemptMs)
            return;
        m_NextAttemptMs = NowMs() + kReconnectMs;
        const size_t colon = m_Server.rfind(':');
        std::string host = m_Server.substr(0, colon);
        const int port = colon == std::string::npos ? kDefaultPort : atoi(m_Server.c_str() + colon + 1);
        if (host == "localhost")
            host = "127.0.0.1";
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        {
            m_Refused = true; // no address we can reach: the remote stays unconnected
            return;
        }
        m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_Socket < 0)
            return;
        if (connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            m_Connected = true;
        else if (errno == EINPROGRESS)
            m_Connecting = true;
        else
            Close();
    }
    if (m_Connecting)
    {
        pollfd fd{m_Socket, POLLOUT, 0};
        if (poll(&fd, 1, 0) <= 0)
            return;
        int error = 0;
        socklen_t length = sizeof(error);
        getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length);
        m_Connecting = false;
        if (error != 0)
        {
            Close();
            return;
        }
        m_Connected = true;
    }
    uint8_t buffer[4096];
    for (;;)
    {
        const ssize_t got = recv(m_Socket, buffer, sizeof(buffer), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            Close();
            return;
        }
        if (got < 0)
            break;
        m_Pending.insert(m_Pending.end(), buffer, buffer + got);
    }
    size_t consumed = 0;
    if (!Dispatch(m_Pending.data(), m_Pending.size(), consumed))
    {
        Close();
        return;
    }
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + ptrdiff_t(consumed));
}

vrpn_BaseClass::vrpn_BaseClass(const char* name, vrpn_Connection* connection)
{
    const std::string full = name != nullptr ? name : "";
    const size_t at = full.find('@');
    m_Device = full.substr(0, at);
    if (connection != nullptr)
        m_Connection = connection;
    else if (at != std::string::npos && at + 1 < full.size())
    {
        m_Connection = vrpn_Connection::Acquire(full.substr(at + 1));
        m_OwnsConnection = true;
    }
    if (m_Connection != nullptr)
        m_Connection->Attach(this);
}

vrpn_BaseClass::~vrpn_BaseClass()
{
    if (m_Connection == nullptr)
        return;
    m_Connection->Detach(this);
    if (m_OwnsConnection)
        vrpn_Connection::Release(m_Connection);
}

void vrpn_BaseClass::mainloop()
{
    if (m_Connection != nullptr)
        m_Connection->mainloop();
}

int vrpn_Analog_Remote::register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return -1;
    m_Handlers.emplace_back(handler, userdata);
    return 0;
}

void vrpn_Analog_Remote::Deliver(uint8_t kind, const uint8_t* payload, size_t)
{
    if (kind != kAnalogReport)
        return;
    vrpn_ANALOGCB info{};
    info.msg_time = Now();
    info.num_channel = int32_t(Read32(payload));
    for (int32_t i = 0; i < info.num_channel; ++i)
        info.channel[i] = ReadDouble(payload + 4 + 8 * i);
    for (const auto& [handler, userdata] : m_Handlers)
        handler(userdata, info);
}

int vrpn_Button_Remote::register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return -1;
    m_Handlers.emplace_back(handler, userdata);
    return 0;
}

void vrpn_Button_Remote::Deliver(uint8_t kind, const uint8_t* payload, size_t)
{
    if (kind != kButtonReport)
        return;
    vrpn_BUTTONCB info{};
    info.msg_time = Now();
    info.button = int32_t(Read32(payload));
    info.state = int32_t(Read32(payload + 4));
    for (const auto& [handler, userdata] : m_Handlers)
        handler(userdata, info);
}

int vrpn_Tracker_Remote::register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int sensor)
{
    if (handler == nullptr)
        return -1;
    m_Handlers.push_back(Handler{handler, userdata, sensor});
    return 0;
}

void vrpn_Tracker_Remote::Deliver(uint8_t kind, const uint8_t* payload, size_t)
{
    if (kind != kTrackerReport)
        return;
    vrpn_TRACKERCB info{};
    info.msg_time = Now();
    info.sensor = int32_t(Read32(payload));
    for (int i = 0; i < 3; ++i)
        info.pos[i] = ReadDouble(payload + 4 + 8 * i);
    for (int i = 0; i < 4; ++i)
        info.quat[i] = ReadDouble(payload + 28 + 8 * i);
    for (const Handler& handler : m_Handlers)
        if (handler.sensor == -1 || handler.sensor == info.sensor)
            handler.function(handler.userdata, info);
}

std::vector<uint8_t> vrpn_MakeAnalogReport(const std::string& device, const std::vector<double>& channels)
{
    std::vector<uint8_t> payload;
    const size_t count = std::min(channels.size(), size_t(vrpn_CHANNEL_MAX));
    Put32(payload, uint32_t(count));
    for (size_t i = 0; i < count; ++i)
        PutDouble(payload, channels[i]);
    return Report(kAnalogReport, device, payload);
}

std::vector<uint8_t> vrpn_MakeButtonReport(const std::string& device, int32_t button, int32_t state)
{
    std::vector<uint8_t> payload;
    Put32(payload, uint32_t(button));
    Put32(payload, uint32_t(state));
    return Report(kButtonReport, device, payload);
}

std::vector<uint8_t> vrpn_MakeTrackerReport(const std::string& device, int32_t sensor, const double (&pos)[3],
                                            const double (&quat)[4])
{
    std::vector<uint8_t> payload;
    Put32(payload, uint32_t(sensor));
    for (double v : pos)
        PutDouble(payload, v);
    for (double v : quat)
        PutDouble(payload, v);
    return Report(kTrackerReport, device, payload);
}
