/*
 * Loads the GI kit's stored objects from files named after a 128-bit hash. A ReadHashedData call
 * builds the relative path from the hash and an extension, OpenFileForReading resolves it against
 * the folder, and ReadKitBlob wraps the opened file in a stream for that type's loader. For some
 * types the solver type is part of the extension, so a reader finds only the variant it asks for.
 * A loaded object is handed to the caller through the out pointer.
 */
#include "Runtime/GI/HashFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Kits/Enlighten/GeoRGBXTexture.h"
#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/TavloGeoStream.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/AssetBundle.h"

namespace
{
// Read permission; retried when the file is there but cannot be opened yet.
constexpr uint32_t kGIFileOpenBehavior = 3;

std::string AbsoluteJoin(const std::string& folder, const std::string& relativePath)
{
    // An absolute folder is joined as it is; only a relative one has its joined path resolved to
    // an absolute path.
    const std::string joined = AppendPathName(folder, relativePath);
    return IsAbsoluteFilePath(folder) ? joined : PathToAbsolutePath(joined);
}

bool OpenEntry(File& file, const FileSystemEntry& entry)
{
    // A missing file is not retried: only one that exists may still be held by its writer.
    return entry.Exists() && file.OpenFileSystemEntry(entry, kReadPermission, kGIFileOpenBehavior);
}

std::string WithPostfix(const char* base, int solverType)
{
    // The solver's postfix follows the base name: rsc with solver type 5 gives rsc.neo.
    return std::string(base) + "." + GetCurrentPlatformExtension(solverType);
}

// Opens the kind's file and loads it through the kit's reader; a file that opened but did not parse
// stores null and, unless quiet, logs and fails.
template<class T, class Load>
bool ReadKitBlob(T** out, const std::string& folder, const std::string& relativePath, bool quiet, Load load)
{
    File file;
    // A file that cannot be opened leaves the caller's pointer untouched, unlike one that fails to
    // parse.
    if (!OpenFileForReading(file, folder, relativePath, quiet))
        return false;
    TavloGeoStream stream(file);
    T* object = load(stream);
    *out = object;
    // In quiet mode a parse failure skips this branch and returns true with a null object, so a
    // quiet caller has to test the pointer as well as the result.
    if (object == nullptr && !quiet)
    {
        ErrorString(Format("Failed reading from: '%s'.\n", relativePath.c_str()).c_str());
        return false;
    }
    return true;
}
// The object once load filled it; null (the object released) when it could not be made or loaded.
template<class T, class Load>
T* LoadedOrNull(T* object, Load load)
{
    // A partly filled object is released here, so the caller gets either a fully loaded one or
    // null. The loader is not called when creation already gave null.
    if (object != nullptr && !load(*object))
    {
        object->Release();
        object = nullptr;
    }
    return object;
}
} // namespace

std::string GetRelativeHashFilePath(const Hash128& hash, const std::string& extension)
{
    // The first two characters of the hash text name a subfolder: a text starting with ab12 is
    // looked up in the folder ab, under its full text plus the extension.
    const std::string text = Hash128ToString(hash);
    return text.substr(0, 2) + "/" + text + "." + extension;
}

const char* GetEnlightenPlatformPostfix(int solverType)
{
    switch (solverType)
    {
    case 0:
        return "ref";
    case 1:
        return "sse";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}

const char* GetCurrentPlatformExtension(int solverType)
{
    // The value -1 is caught here and takes the sse files; the switch would turn it into nil.
    return solverType == -1 ? "sse" : GetEnlightenPlatformPostfix(solverType);
}

int GetSolverTypeForBuildTarget(int buildTarget)
{
    // The results are solver types that GetEnlightenPlatformPostfix understands: target 19 gives 1
    // and so sse, target 13 gives 5 and so neo, and a target in neither list gives 0 and so ref.
    static constexpr int kSse[] = {2, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27, 31, 33};
    static constexpr int kNeo[] = {9, 13, 30, 32, 37};
    for (const int target : kSse)
        if (target == buildTarget)
            return 1;
    for (const int target : kNeo)
        if (target == buildTarget)
            return 5;
    return 0;
}

bool OpenFileForReading(File& file, const std::string& folder, const std::string& relativePath, bool quiet)
{
    FileSystemEntry entry(AbsoluteJoin(folder, relativePath).c_str());
    bool open = OpenEntry(file, entry);
    const char* root = AssetBundle::kAssetBundleRootPath;
    // Only a folder that begins with the asset bundle root gets a second try. A folder shorter
    // than the root compares as different, so it needs no length check.
    if (!open && folder.compare(0, std::strlen(root), root) == 0)
    {
        // Two trailing components are dropped before Lightmaps is appended: a folder ending in
        // a/b/c is tried again as a/Lightmaps, with the same relative path below it.
        const std::string lightmaps =
            AppendPathName(DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder)), "Lightmaps");
        entry.Set(AbsoluteJoin(lightmaps, relativePath).c_str());
        open = OpenEntry(file, entry);
    }
    if (!open && !quiet)
        ErrorString(Format("Failed opening GI file: '%s'.\n", relativePath.c_str()).c_str());
    return open;
}

bool MoveFile(const std::string& from, const std::string& to)
{
    // A file already at the target is replaced instead of blocking the move.
    return FileSystemEntry(from.c_str()).Move(FileSystemEntry(to.c_str()), kCopyMoveReplaceExisting);
}

// The overloads are told apart by the type of out, which settles both the extension and the kit
// reader. Here the solver type is part of the file name: type 1 looks for rsc.sse and type 0 for
// rsc.ref.
bool ReadHashedData(Enlighten::RadSystemCore** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, WithPostfix("rsc", solverType)), quiet,
                       [](TavloGeoStream& stream) { return Enlighten::ReadRadSystemCore(stream, 4); });
}

bool ReadHashedData(Enlighten::InputWorkspace** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, WithPostfix("iws", solverType)), quiet,
                       [](TavloGeoStream& stream) { return Enlighten::ReadInputWorkspace(stream, 0xFFFFFFFF); });
}

// The unnamed solver type only keeps the signature equal to the other overloads; it has no part in
// this file's name.
bool ReadHashedData(Enlighten::ClusterAlbedoWorkspaceMaterialData** out, const std::string& folder, const Hash128& hash,
                    int, bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, "caw"), quiet,
                       [](TavloGeoStream& stream)
                       { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream, 0); });
}

bool ReadHashedData(Enlighten::RadProbeSetCore** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, WithPostfix("rpc", solverType)), quiet,
                       [](TavloGeoStream& stream) { return Enlighten::ReadRadProbeSetCore(stream, 0xFFFFFFFF); });
}

// The object is created first and then filled from the stream. LoadedOrNull turns a failed fill
// into null, which ReadKitBlob handles as a parse failure.
bool ReadHashedData(ProbeSetPositions** out, const std::string& folder, const Hash128& hash, int, bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, "pos"), quiet,
                       [](TavloGeoStream& stream)
                       { return LoadedOrNull(ProbeSetPositions::Create(), [&](auto& p) { return p.Load(stream); }); });
}

bool ReadHashedData(Geo::GeoRGBXTexture** out, const std::string& folder, const Hash128& hash, int, bool quiet)
{
    return ReadKitBlob(
        out, folder, GetRelativeHashFilePath(hash, "rgb"), quiet,
        [](TavloGeoStream& stream)
        { return LoadedOrNull(Geo::GeoRGBXTexture::Create(), [&](auto& t) { return t.Load(stream, 0xFFFFFFFF); }); });
}

// Takes the same create-then-load path as the probe positions, starting from a 0 x 0 mask.
bool ReadHashedData(ChartMask** out, const std::string& folder, const Hash128& hash, int, bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, "ecm"), quiet,
                       [](TavloGeoStream& stream)
                       { return LoadedOrNull(ChartMask::Create(0, 0), [&](auto& m) { return m.Load(stream); }); });
}

bool ReadHashedData(Enlighten::PrecomputedVisibilityData** out, const std::string& folder, const Hash128& hash, int,
                    bool quiet)
{
    return ReadKitBlob(out, folder, GetRelativeHashFilePath(hash, "vis"), quiet,
                       [](TavloGeoStream& stream) -> Enlighten::PrecomputedVisibilityData*
                       {
                           int32_t length = 0;
                           // The data begins with its byte count. Refusing counts below 1 also
                           // keeps a negative one from becoming a huge size_t in the loop below.
                           if (stream.Read(&length, sizeof length, 1) != 1 || length < 1)
                               return nullptr;
                           // Grown as it arrives: a lying length costs only what the file holds.
                           constexpr size_t kBytesAtATime = 4096;
                           std::vector<uint8_t> blob;
                           for (size_t done = 0; done < size_t(length);)
                           {
                               // A length of 10000 is read in pieces of 4096, 4096 and 1808 bytes.
                               // If the file holds only 5000, the second read comes up short and
                               // the load ends there, with the blob sized to 8192.
                               const size_t take = std::min(kBytesAtATime, size_t(length) - done);
                               blob.resize(done + take);
                               if (stream.Read(blob.data() + done, 1, take) != take)
                                   return nullptr;
                               done += take;
                           }
                           // Full reads alone are not enough: the stream's own state must also be
                           // good before the blob is handed to the kit.
                           if (!stream.IsOk())
                               return nullptr;
                           return Enlighten::CreatePrecomputedVisibilityData(blob.data(), blob.size());
                       });
}
