#pragma once
// Name tables from CRC-32 hash to name (such as an avatar's "m_TOS"), where names must be shown again
// from the hashes the animation data keeps; the first name registered for a hash stays. And small
// name helpers of the animation tools. No shared state.
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Strings/CoreString.h"

namespace TavloEngine
{
namespace Animation
{
using NameTable = std::map<uint32_t, core::string>;

// The name's CRC-32 (up to its first zero byte), registered unless the hash is already there.
uint32_t ProccessString(NameTable& table, const core::string& name);
// The name of the hash, "" when it was never registered.
core::string FindString(const NameTable& table, uint32_t hash);
// "source -> destination", "Entry" and "Exit" standing for empty names.
std::string BuildTransitionName(const std::string& source, const std::string& destination);
// The last component of a path ("\" read as "/"), and the same without its extension.
std::string FileName(const std::string& path);
std::string FileNameNoExt(const std::string& path);
} // namespace Animation
} // namespace TavloEngine
