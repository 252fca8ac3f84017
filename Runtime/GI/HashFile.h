#pragma once
// Hash-named GI data files: one file per data kind per system or probe set, in the scene's GI
// folder at "<first two hex digits>/<32 hex digits>.<extension>", the kinds whose content follows the
// kit's solver carrying its postfix ("rsc.sse"). The readers log what they could not open or parse
// (unless quiet) and leave the out pointer alone when the file did not open. Main thread.
#include <string>

#include "Runtime/Core/Hashing/Hash128.h"

class File;
namespace Enlighten
{
struct RadSystemCore;
struct InputWorkspace;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadProbeSetCore;
struct PrecomputedVisibilityData;
} // namespace Enlighten
class ProbeSetPositions;
class ChartMask;
namespace Geo
{
class GeoRGBXTexture;
}

std::string GetRelativeHashFilePath(const Hash128& hash, const std::string& extension);
// The postfix of a solver type, "nil" outside 0..5.
const char* GetEnlightenPlatformPostfix(int solverType);
// -1 stands for this player's solver.
const char* GetCurrentPlatformExtension(int solverType);
int GetSolverTypeForBuildTarget(int buildTarget);
// The postfix of the solver a system's or probe set's kit data was made for; "ref" for null.
template<class Blob>
const char* GetPlatformSpecificExtension(const Blob* blob)
{
    return blob == nullptr ? "ref" : GetEnlightenPlatformPostfix(int(blob->m_SolverType));
}

// Opens folder/relativePath for reading; a folder that is not absolute counts from the current
// directory. Scenes from asset bundles ("archive:/...") fall back to the bundle's "Lightmaps" folder.
bool OpenFileForReading(File& file, const std::string& folder, const std::string& relativePath, bool quiet);
// Moves a file onto another path, replacing what is there.
bool MoveFile(const std::string& from, const std::string& to);

// Reads the system's radiosity core ("rsc" with the solver's postfix). In quiet mode a file that
// opened but did not parse gives true with a null core.
bool ReadHashedData(Enlighten::RadSystemCore** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet);
// The system's input workspace ("iws" with the solver's postfix).
bool ReadHashedData(Enlighten::InputWorkspace** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet);
// The system's cluster materials ("caw").
bool ReadHashedData(Enlighten::ClusterAlbedoWorkspaceMaterialData** out, const std::string& folder, const Hash128& hash,
                    int solverType, bool quiet);
// The probe set's radiosity core ("rpc" with the solver's postfix).
bool ReadHashedData(Enlighten::RadProbeSetCore** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet);
// The probe set's positions ("pos").
bool ReadHashedData(ProbeSetPositions** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet);
// The system's directionality image ("rgb").
bool ReadHashedData(Geo::GeoRGBXTexture** out, const std::string& folder, const Hash128& hash, int solverType,
                    bool quiet);
// The system's chart mask ("ecm").
bool ReadHashedData(ChartMask** out, const std::string& folder, const Hash128& hash, int solverType, bool quiet);
// The system's precomputed visibility ("vis": an int32 length L in the machine's byte order, then L
// bytes of the kit's blob). A length below 1 or past what the file holds gives no blob.
bool ReadHashedData(Enlighten::PrecomputedVisibilityData** out, const std::string& folder, const Hash128& hash,
                    int solverType, bool quiet);
