// The device-server layer's report reader: the bytes a server sent, as the shared connection of the
// cluster input's analog, button and tracker devices reads them, with the devices' change handlers
// taking the reports (buttons and sensors of any number, channel counts of any size).
#include <cstdlib>

#include "Kits/VRPN/VRPN.h"
#include "Runtime/ClusterInput/ClusterInputModule.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
const char kServer[] = "fuzz.invalid:1";

void WriteSeeds(const std::string& folder)
{
    fuzz::Bytes seed;
    const double pos[3] = {1, 2, 3}, quat[4] = {0, 0, 0, 1};
    fuzz::Append(seed, vrpn_MakeAnalogReport("Wand", std::vector<double>(40, 0.5)));
    fuzz::Append(seed, vrpn_MakeButtonReport("Wand", 3, 1));
    fuzz::Append(seed, vrpn_MakeButtonReport("Wand", 40, 1));
    fuzz::Append(seed, vrpn_MakeTrackerReport("Wand", 2, pos, quat));
    fuzz::Append(seed, vrpn_MakeTrackerReport("Wand", -7, pos, quat));
    fuzz::WriteSeed(folder, "reports", seed);
    seed.resize(seed.size() - 5);
    fuzz::WriteSeed(folder, "cut", seed);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeClusterInputModule();
    ClusterInputModule& module = *GetClusterInputModule();
    module.GetAxisValue("axisWand", "Wand", kServer, 0);
    module.GetButtonValue("buttonWand", "Wand", kServer, 0);
    module.GetTrackerPosition("trackerWand", "Wand", kServer, 0);
    vrpn_Connection* connection = vrpn_Connection::Acquire(kServer);
    size_t consumed = 0;
    const bool fits = connection->Dispatch(data, size, consumed);
    if (consumed > size || (!fits && consumed == size && size > 0))
        abort();
    for (int i = -1; i <= kVrpnDeviceValueCount; ++i)
    {
        module.GetAxisValue("axisWand", "Wand", kServer, i);
        module.GetTrackerRotation("trackerWand", "Wand", kServer, i);
    }
    vrpn_Connection::Release(connection);
    CleanupClusterInputModule();
    return 0;
}
