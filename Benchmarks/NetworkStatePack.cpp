// Delta-packing the state of 1,000 transforms (position and rotation, seven floats each) against
// the previous state record, as a reliable view sends it, beside a memcpy of the same floats. Every
// other transform has moved, so half the values travel and half are one marker bit. Before
// anything is timed, the packed stream is read back against the same previous record and must give
// every value (within the tolerance) and the same new record.
//
// Then a server's per-frame state send of 500 reliable views, each observing a transform, to 8
// clients joined over loopback (each view packs once and sends to every client), beside packing
// the same states once per client. Every other transform moves each frame. The clients' receipt
// (and the server's of their acknowledgements) is not timed. Before anything is timed, a client's
// copies must stand where the server's views do.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/ObjectModelStartup.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const int kTransforms = 1000;
const float kTolerance = 0.001f;

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
};

std::vector<Pose> Poses(float offset)
{
    std::vector<Pose> poses(kTransforms);
    for (int i = 0; i < kTransforms; ++i)
    {
        const float moved = (i % 2 == 0) ? offset : 0.0f;
        poses[size_t(i)].position = Vector3f(float(i) + moved, float(i) * 0.5f, -float(i) + moved);
        poses[size_t(i)].rotation = Quaternionf(0.0f, std::sin(float(i) + moved), 0.0f, std::cos(float(i) + moved));
    }
    return poses;
}

void Pack(BitstreamPacker& packer, std::vector<Pose>& poses)
{
    for (Pose& pose : poses)
    {
        packer.Serialize(pose.position, kTolerance);
        packer.Serialize(pose.rotation, kTolerance);
    }
}

// The previous record: what the first packing of the unmoved poses left.
std::vector<uint8_t> PreviousRecord()
{
    std::vector<Pose> poses = Poses(0.0f);
    std::vector<uint8_t> stream, record;
    BitstreamPacker out(stream, &record, nullptr, 0);
    Pack(out, poses);
    return record;
}

bool Close(float a, float b)
{
    return std::fabs(a - b) <= kTolerance;
}

bool RoundTripHolds()
{
    const std::vector<uint8_t> previous = PreviousRecord();
    std::vector<Pose> moved = Poses(0.25f);
    const std::vector<Pose> expected = moved;
    std::vector<uint8_t> stream, written, read;
    {
        BitstreamPacker out(stream, &written, previous.data(), previous.size());
        Pack(out, moved);
    }
    std::vector<Pose> back(kTransforms);
    BitstreamPacker in(stream.data(), stream.size(), &read, previous.data(), previous.size());
    Pack(in, back);
    if (in.HasReadPastEnd() || read != written)
        return false;
    for (int i = 0; i < kTransforms; ++i)
    {
        const Pose& a = expected[size_t(i)];
        const Pose& b = back[size_t(i)];
        if (!Close(a.position.x, b.position.x) || !Close(a.position.y, b.position.y) ||
            !Close(a.position.z, b.position.z) || !Close(a.rotation.x, b.rotation.x) ||
            !Close(a.rotation.y, b.rotation.y) || !Close(a.rotation.z, b.rotation.z) ||
            !Close(a.rotation.w, b.rotation.w))
            return false;
    }
    return true;
}

void BM_NetworkStatePack_Delta(benchmark::State& state)
{
    const std::vector<uint8_t> previous = PreviousRecord();
    std::vector<Pose> moved = Poses(0.25f);
    std::vector<uint8_t> stream, record;
    stream.reserve(64 << 10);
    record.reserve(previous.size());
    for (auto _ : state)
    {
        stream.clear();
        record.clear();
        BitstreamPacker out(stream, &record, previous.data(), previous.size());
        Pack(out, moved);
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransforms * int64_t(sizeof(float)) * 7);
}

void BM_NetworkStatePack_Memcpy(benchmark::State& state)
{
    const std::vector<Pose> moved = Poses(0.25f);
    std::vector<float> floats(size_t(kTransforms) * 7);
    for (auto _ : state)
    {
        float* at = floats.data();
        for (const Pose& pose : moved)
        {
            memcpy(at, &pose.position, sizeof(float) * 3);
            memcpy(at + 3, &pose.rotation, sizeof(float) * 4);
            at += 7;
        }
        benchmark::DoNotOptimize(floats.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransforms * int64_t(sizeof(float)) * 7);
}
const int kViews = 500;
const int kClients = 8;

// A server with 8 joined clients, and 500 views on each.
struct ViewSession
{
    NetworkManager server;
    NetworkManager clients[kClients];
    std::vector<NetworkView*> views;
    std::vector<Transform*> moved;
    std::vector<Transform*> copies;
    std::vector<Transform*> others;
    int frame = 0;

    bool Start()
    {
        server.m_Sendrate = 1e-6f;
        if (server.InitializeServer(kClients, 0, false) != kNoError)
            return false;
        for (NetworkManager& client : clients)
        {
            if (client.Connect("127.0.0.1", server.GetPort(), 0, "") != kNoError)
                return false;
            if (!PumpUntil([&] { return client.IsClient(); }))
                return false;
        }
        if (server.GetConnectionCount() != kClients)
            return false;
        for (int i = 0; i < kViews; ++i)
        {
            const NetworkViewID id{0, uint32_t(i + 1), NetworkViewID::kSceneID};
            views.push_back(AddView(server, id, &moved));
            AddView(clients[0], id, &copies);
            for (int client = 1; client < kClients; ++client)
                AddView(clients[client], id, &others);
        }
        return true;
    }
    NetworkView* AddView(NetworkManager& manager, const NetworkViewID& id, std::vector<Transform*>* transforms)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Networked", false, 0, "Transform", nullptr);
        Transform* transform = go.QueryComponent<Transform>();
        NetworkView* view =
            static_cast<NetworkView*>(Object::Produce(TypeOf<NetworkView>(), 0, kMemBaseObject, kCreateObjectDefault));
        manager.AddNetworkView(*view);
        view->SetViewID(id);
        view->SetObserved(transform);
        transforms->push_back(transform);
        return view;
    }
    void Move()
    {
        ++frame;
        for (size_t i = 0; i < moved.size(); i += 2)
            moved[i]->SetLocalPosition(Vector3f(float(i), float(frame % 100) * 0.25f, 0.0f));
    }
    template<class Done>
    bool PumpUntil(Done done)
    {
        const uint64_t deadline = GetRakTime() + 20000;
        while (!done())
        {
            Pump();
            if (GetRakTime() > deadline)
                return false;
            server.GetPeer().WaitForDatagram(1);
        }
        return true;
    }
    // What the frame sent arrives, and the acknowledgements come back. The server's own update
    // sends no state: its send rate is too low for that, as the views send it themselves here.
    void Pump()
    {
        for (NetworkManager& client : clients)
            client.NetworkUpdate();
        server.NetworkUpdate();
    }
    bool CopiesFollow()
    {
        for (size_t i = 0; i < moved.size(); ++i)
        {
            const Vector3f a = moved[i]->GetLocalPosition(), b = copies[i]->GetLocalPosition();
            if (std::fabs(a.x - b.x) > 1e-5f || std::fabs(a.y - b.y) > 1e-5f || std::fabs(a.z - b.z) > 1e-5f)
                return false;
        }
        return true;
    }
};

ViewSession* s_Session = nullptr;

bool ViewUpdateReachesTheClients()
{
    StartObjectModelWithMessages();
    s_Session = new ViewSession;
    if (!s_Session->Start())
        return false;
    for (int frame = 0; frame < 3; ++frame)
    {
        s_Session->Move();
        for (NetworkView* view : s_Session->views)
            view->SendToAllButOwner();
        if (!s_Session->PumpUntil([] { return s_Session->CopiesFollow(); }))
            return false;
    }
    return true;
}

void BM_NetworkStatePack_ViewUpdate(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        s_Session->Move();
        state.ResumeTiming();
        {
            // As the manager's state send does: the pass ends, and what it packed leaves, in the time.
            RakPeer::SendPass pass(s_Session->server.GetPeer());
            for (NetworkView* view : s_Session->views)
                view->SendToAllButOwner();
        }
        state.PauseTiming();
        s_Session->Pump();
        state.ResumeTiming();
    }
    // A connection lost on the way would have made the later frames cheap: the row would not compare.
    if (s_Session->server.GetPeer().GetConnectionCount() != unsigned(kClients) ||
        !s_Session->PumpUntil([] { return s_Session->CopiesFollow(); }))
        state.SkipWithError("a client was lost or its copies fell behind during the timed frames");
    state.SetItemsProcessed(int64_t(state.iterations()) * kViews * kClients);
}

void BM_NetworkStatePack_PackPerClient(benchmark::State& state)
{
    // Each view's last sent record, as the views hold it.
    std::vector<std::vector<uint8_t>> previous(kViews);
    for (int i = 0; i < kViews; ++i)
    {
        std::vector<uint8_t> stream;
        BitstreamPacker out(stream, &previous[size_t(i)], nullptr, 0);
        PackTransform(*s_Session->moved[size_t(i)], out);
    }
    std::vector<uint8_t> stream, record;
    for (auto _ : state)
    {
        state.PauseTiming();
        s_Session->Move();
        state.ResumeTiming();
        for (int i = 0; i < kViews; ++i)
            for (int client = 0; client < kClients; ++client)
            {
                // The same message as a view's: the sender's time stamp, the identifier, the view.
                stream.assign(kStateTimestampHeaderSize + 1, 0);
                stream[0] = ID_TIMESTAMP;
                const uint64_t timestamp = GetRakTime();
                for (size_t byte = 0; byte < 8; ++byte)
                    stream[1 + byte] = uint8_t(timestamp >> (56 - 8 * byte));
                stream[kStateTimestampHeaderSize] = kViewStateUpdate;
                record.clear();
                BitstreamPacker out(stream, &record, previous[size_t(i)].data(), previous[size_t(i)].size());
                NetworkViewID id = s_Session->views[size_t(i)]->GetViewID();
                out.Serialize(id);
                PackTransform(*s_Session->moved[size_t(i)], out);
                benchmark::DoNotOptimize(stream.data());
            }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kViews * kClients);
}
} // namespace

int main(int argc, char** argv)
{
    return RunCheckedBenchmarks(
        argc, argv,
        {{RoundTripHolds, "NetworkStatePack: the delta-packed transforms did not read back"},
         {ViewUpdateReachesTheClients, "NetworkStatePack: the views' state did not reach the client"}});
}

BENCHMARK(BM_NetworkStatePack_Delta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworkStatePack_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworkStatePack_ViewUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworkStatePack_PackPerClient)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_NetworkStatePack_Delta", "BM_NetworkStatePack_Memcpy", "<=5");
BENCHMARK_COMPARE("BM_NetworkStatePack_ViewUpdate", "BM_NetworkStatePack_PackPerClient", "<=1.2");
