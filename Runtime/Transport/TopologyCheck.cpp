/*
 * Holds the default configuration and each special configuration against the global packet limit
 * and collects one verdict. An oversized PacketSize is logged separately for each configuration,
 * while a zero PingTimeout only raises a flag that is logged after the loop. The topology is taken
 * as const, so the sizes stay as they are here.
 */
#include "Runtime/Transport/TopologyCheck.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace SKIV
{
bool CheckTopology(const SKIVHostTopology& topology, const GlobalConfig& global)
{
    bool ok = true;
    const int max = global.MaxPacketSize;
    if (topology.DefaultConfig.PacketSize > global.MaxPacketSize)
    {
        WarningString(Format("Topology default config PacketSize {%d} is greater than global config MaxPacketSize "
                             "{%d} and will be decreased to {%d}",
                             int(topology.DefaultConfig.PacketSize), max, max)
                          .c_str());
        ok = false;
    }
    bool pingless = topology.DefaultConfig.PingTimeout == 0;
    for (size_t i = 0; i < topology.SpecialConfigs.size(); ++i)
    {
        const SKIVConnectionConfig& special = topology.SpecialConfigs[i];
        // Must come before the continue below, or a special configuration with an acceptable
        // PacketSize would never have its PingTimeout looked at.
        pingless = pingless || special.PingTimeout == 0;
        if (special.PacketSize <= global.MaxPacketSize)
            continue;
        WarningString(Format("Topology exception config {%d} PacketSize {%d} is greater than global config "
                             "MaxPacketSize {%d} and will be decreased to {%d}",
                             int(i), int(special.PacketSize), max, max)
                          .c_str());
        ok = false;
    }
    // A ping interval of 0 would make a timer wheel tick every 0 ms: refused, once per topology.
    if (pingless)
    {
        ErrorString("Topology config PingTimeout should be > 0");
        ok = false;
    }
    return ok;
}
} // namespace SKIV
