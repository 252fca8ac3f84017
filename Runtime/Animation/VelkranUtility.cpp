/*
 * Keeps names findable by their CRC-32 and formats names for display. ProccessString fills the
 * caller's table and FindString reads it back; the remaining helpers work on plain strings.
 */
#include "Runtime/Animation/VelkranUtility.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace TavloEngine
{
namespace Animation
{
uint32_t ProccessString(NameTable& table, const core::string& name)
{
    const char* text = name.c_str();
    const uint32_t hash = CRC32(text, std::strlen(text));
    // emplace leaves an existing entry alone: a second name with the same hash is not stored, yet
    // its hash is returned.
    table.emplace(hash, core::string(text));
    return hash;
}

core::string FindString(const NameTable& table, uint32_t hash)
{
    const auto found = table.find(hash);
    return found != table.end() ? found->second : core::string();
}

std::string BuildTransitionName(const std::string& source, const std::string& destination)
{
    // Two empty names give "Entry -> Exit".
    return (source.empty() ? std::string("Entry") : source) + " -> " +
           (destination.empty() ? std::string("Exit") : destination);
}

std::string FileName(const std::string& path)
{
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '\\', '/');
    return GetLastPathNameComponent(StandardizePathName(copy));
}

std::string FileNameNoExt(const std::string& path)
{
    return DeletePathNameExtension(FileName(path));
}
} // namespace Animation
} // namespace TavloEngine
