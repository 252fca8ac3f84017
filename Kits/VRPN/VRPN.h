#pragma once
// Our device-server client layer: analog, button and tracker remotes named "device@host:port",
// reached over TCP. Every remote of one server shares one connection (made on first use, closed
// with its last remote); mainloop reads what the server sent and hands each report to the change
// handlers of the remotes of its device. Not thread-safe: one thread pumps all remotes.
//
// Wire form (server to client), reports one after another, integers and doubles little-endian:
//   32-bit length of the rest, kind (1 analog, 2 button, 3 tracker), device-name length (8-bit),
//   the name, then by kind: channel count (32-bit) and that many doubles; button (32-bit) and
//   state (32-bit); sensor (32-bit), position (3 doubles), quaternion x, y, z, w (4 doubles).
// A report longer than kMaxReportSize, or whose fields do not fit its length, closes the connection.
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int vrpn_CHANNEL_MAX = 128;
constexpr uint32_t kVrpnMaxReportSize = 8 + 255 + 8 * vrpn_CHANNEL_MAX;

struct vrpn_ANALOGCB
{
    timeval msg_time;
    int32_t num_channel;
    double channel[vrpn_CHANNEL_MAX];
};
struct vrpn_BUTTONCB
{
    timeval msg_time;
    int32_t button;
    int32_t state;
};
struct vrpn_TRACKERCB
{
    timeval msg_time;
    int32_t sensor;
    double pos[3];
    double quat[4];
};
using vrpn_ANALOGCHANGEHANDLER = void (*)(void* userdata, const vrpn_ANALOGCB info);
using vrpn_BUTTONCHANGEHANDLER = void (*)(void* userdata, const vrpn_BUTTONCB info);
using vrpn_TRACKERCHANGEHANDLER = void (*)(void* userdata, const vrpn_TRACKERCB info);

class vrpn_BaseClass;

// One TCP connection to a device server, shared by its remotes.
class vrpn_Connection
{
public:
    // False until the connection to the server is established (and after it was lost).
    bool connected() const { return m_Connected; }
    // Connects (without blocking), reads what arrived and dispatches whole reports.
    void mainloop();

    // For the remotes: the shared connection to "host:port", made on first use.
    static vrpn_Connection* Acquire(const std::string& server);
    static void Release(vrpn_Connection* connection);
    void Attach(vrpn_BaseClass* remote) { m_Remotes.push_back(remote); }
    void Detach(vrpn_BaseClass* remote);
    // Reports read from bytes (the reader, apart from the socket): false when the bytes lie.
    bool Dispatch(const uint8_t* bytes, size_t size, size_t& consumed);

private:
    explicit vrpn_Connection(const std::string& server);
    ~vrpn_Connection();
    void Close();

    std::string m_Server;
    int m_RefCount = 0;
    int m_Socket = -1;
    bool m_Connecting = false;
    bool m_Connected = false;
    bool m_Refused = false;
    int64_t m_NextAttemptMs = 0;
    std::vector<uint8_t> m_Pending;
    std::vector<vrpn_BaseClass*> m_Remotes;
};

class vrpn_BaseClass
{
public:
    // name: "device@host:port"; connection null: the remote opens or shares its own.
    explicit vrpn_BaseClass(const char* name, vrpn_Connection* connection = nullptr);
    virtual ~vrpn_BaseClass();
    vrpn_BaseClass(const vrpn_BaseClass&) = delete;
    vrpn_BaseClass& operator=(const vrpn_BaseClass&) = delete;

    void mainloop();
    // Null when the name holds no server.
    vrpn_Connection* connectionPtr() const { return m_Connection; }
    const std::string& GetDeviceName() const { return m_Device; }
    virtual void Deliver(uint8_t kind, const uint8_t* payload, size_t size) = 0;

private:
    std::string m_Device;
    vrpn_Connection* m_Connection = nullptr;
    bool m_OwnsConnection = false;
};

class vrpn_Analog_Remote : public vrpn_BaseClass
{
public:
    using vrpn_BaseClass::vrpn_BaseClass;
    int register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler);
    void Deliver(uint8_t kind, const uint8_t* payload, size_t size) override;

private:
    std::vector<std::pair<vrpn_ANALOGCHANGEHANDLER, void*>> m_Handlers;
};

class vrpn_Button_Remote : public vrpn_BaseClass
{
public:
    using vrpn_BaseClass::vrpn_BaseClass;
    int register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler);
    void Deliver(uint8_t kind, const uint8_t* payload, size_t size) override;

private:
    std::vector<std::pair<vrpn_BUTTONCHANGEHANDLER, void*>> m_Handlers;
};

class vrpn_Tracker_Remote : public vrpn_BaseClass
{
public:
    using vrpn_BaseClass::vrpn_BaseClass;
    // sensor -1: every sensor.
    int register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int sensor = -1);
    void Deliver(uint8_t kind, const uint8_t* payload, size_t size) override;

private:
    struct Handler
    {
        vrpn_TRACKERCHANGEHANDLER function;
        void* userdata;
        int sensor;
    };
    std::vector<Handler> m_Handlers;
};

// Builds one report of the wire form (for servers and tests).
std::vector<uint8_t> vrpn_MakeAnalogReport(const std::string& device, const std::vector<double>& channels);
std::vector<uint8_t> vrpn_MakeButtonReport(const std::string& device, int32_t button, int32_t state);
std::vector<uint8_t> vrpn_MakeTrackerReport(const std::string& device, int32_t sensor, const double (&pos)[3],
                                            const double (&quat)[4]);
