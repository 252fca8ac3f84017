// Internal calls of TavloEngine.TerrainData, TavloEngine.Terrain and TavloEngine.Tree: thin layers
// over the height map, the tree database, the terrain component and the terrain manager. A null or
// destroyed wrapper raises NullReferenceException; bad rectangles and indices raise before anything
// changes.
#include "Runtime/Terrain/TerrainBindings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"

namespace
{
// Holds the looked-up managed classes, or null before the first use and after a clean-up.
// InitializeTerrainScriptingClasses makes the table, CleanupTerrainScriptingClasses deletes it,
// and GetTerrainScriptingClasses makes it again on demand.
TerrainScriptingClasses* s_Classes = nullptr;
// Keeps what SetupModuleScriptingClasses returned. It stays set through a clean-up, so a table
// made anew does not hand the callbacks over again; while it is false, the next table made on
// demand tries once more.
bool s_ClassesRegistered = false;
constexpr const char* kEngineAssembly = "TavloEngine.dll";

// The native object behind a wrapper, of that type; null for null, an unbound wrapper or another type.
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    // A failed cast gives a null pointer too, so the caller cannot tell a destroyed object from
    // one of another type.
    return wrapper != nullptr ? dynamic_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// The gate for calls that need a live object: it turns a missing native object into a script
// exception, so the callers use the reference without a test. The final dereference relies on the
// raise not coming back.
template<class T>
T& Self(MonoObject* self)
{
    T* native = NativeOf<T>(self);
    if (native == nullptr)
        Scripting::RaiseNullException("%s", "");
    return *native;
}

TerrainData& Data(MonoObject* self)
{
    return Self<TerrainData>(self);
}
// Heights and Trees go through Data, so they raise in the same way for a dead wrapper. What they
// return lives inside the asset and is good only as long as the asset is.
Heightmap& Heights(MonoObject* self)
{
    return Data(self).GetHeightmap();
}
TreeDatabase& Trees(MonoObject* self)
{
    return Data(self).GetTreeDatabase();
}
Terrain& TerrainOf(MonoObject* self)
{
    return Self<Terrain>(self);
}

// The managed record's fields start after the object header.
template<class T>
T* RecordFields(MonoObject* record)
{
    // T has to describe the managed fields from the first one on, because nothing checks it.
    // RecordFields<MonoObject*> is the address of a leading reference; RecordFields<char> plus
    // sizeof(MonoObject*) is the field after it.
    return reinterpret_cast<T*>(reinterpret_cast<char*>(record) + kScriptingObjectHeaderSize);
}

// A reference written into a managed record goes through the collector's write barrier.
void StoreReference(MonoObject** slot, MonoObject* value)
{
    // A generational collector learns through the barrier that an older object now points to a
    // newer one. With a plain store it could miss the reference and free a value still in use.
    scripting_gc_wbarrier_generic_store(slot, value);
}

// The tree getter copies the whole list with one memcpy and the setter assigns straight from the
// array's memory. The assert sees only the size, so a reordering of fields has to be made on both
// sides by hand. The struct must also stay free of managed references, since the copy runs no
// write barrier.
static_assert(sizeof(TreeInstance) == 40, "a managed TreeInstance is copied byte for byte");

// ---- TerrainData: limits
int GetMaximumResolution()
{
    // The limit functions take no wrapper and hold no state, so they work before any asset exists.
    // DATA_LIMIT registers them with Internal_ in front of the name.
    return 34816;
}
int GetMinimumDetailResolutionPerPatch()
{
    return 8;
}
int GetMaximumDetailResolutionPerPatch()
{
    return 1000;
}
int GetMaximumDetailPatchCount()
{
    return 10000;
}
int GetMinimumAlphamapResolution()
{
    return 16;
}
int GetMaximumAlphamapResolution()
{
    return 2048;
}
int GetMinimumBaseMapResolution()
{
    return 16;
}
int GetMaximumBaseMapResolution()
{
    return 2048;
}

// The wrapper to fill is the second argument; the first is unused. The native object is made and
// reset before it is connected, so the wrapper does not point to an object without its default
// values.
void TerrainData_Internal_Create(MonoObject*, MonoObject* wrapper)
{
    auto* data =
        static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
    data->Reset();
    // This has to follow Reset, which would otherwise put its own values over the resolution
    // chosen here.
    data->GetHeightmap().SetResolution(0);
    Scripting::ConnectScriptingWrapperToObject(wrapper, data);
    // Runs last, when the values are set and the wrapper is already connected, so code woken here
    // can reach the managed side.
    data->AwakeFromLoad(AwakeFromLoadMode(4));
}

// In the three user calls only the asset's own wrapper raises. A null or destroyed game object
// becomes a null pointer and is passed on as that.
bool TerrainData_HasUser(MonoObject* self, MonoObject* user)
{
    return Data(self).HasUser(NativeOf<GameObject>(user));
}
void TerrainData_AddUser(MonoObject* self, MonoObject* user)
{
    Data(self).AddUser(NativeOf<GameObject>(user));
}
void TerrainData_RemoveUser(MonoObject* self, MonoObject* user)
{
    Data(self).RemoveUser(NativeOf<GameObject>(user));
}

// ---- TerrainData: height map
int TerrainData_get_heightmapWidth(MonoObject* self)
{
    // Also registered as get_Internal_heightmapResolution, so the resolution a script reads is the
    // map's width.
    return Heights(self).GetWidth();
}
int TerrainData_get_heightmapHeight(MonoObject* self)
{
    return Heights(self).GetHeight();
}
void TerrainData_set_Internal_heightmapResolution(MonoObject* self, int resolution)
{
    Heights(self).SetResolution(resolution);
}
// The INTERNAL_ calls hand structs over by pointer: a getter writes into the caller's memory
// instead of returning the value. If the wrapper is dead the raise comes before the write, and the
// caller's value stays as it was.
void TerrainData_INTERNAL_get_heightmapScale(MonoObject* self, Vector3f* out)
{
    *out = Heights(self).GetScale();
}
void TerrainData_INTERNAL_get_size(MonoObject* self, Vector3f* out)
{
    *out = Heights(self).GetSize();
}
void TerrainData_INTERNAL_set_size(MonoObject* self, const Vector3f* size)
{
    Heights(self).SetSize(*size);
}
void TerrainData_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    const Heightmap& heights = Heights(self);
    *out = heights.CalculateBounds(0, 0, heights.GetLevels());
}
float TerrainData_get_thickness(MonoObject* self)
{
    return Heights(self).GetThickness();
}
void TerrainData_set_thickness(MonoObject* self, float thickness)
{
    Heights(self).SetThickness(thickness);
}
float TerrainData_GetHeight(MonoObject* self, int x, int y)
{
    return Heights(self).GetHeight(x, y);
}
float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    return Heights(self).GetInterpolatedHeight(x, y);
}

// Marked as not returning, so the checks below can use it as a statement that ends the path.
[[noreturn]] void RaiseHeightsOutOfBounds()
{
    Scripting::RaiseArgumentException("Trying to access out-of-bounds terrain height information.");
}

// Returns a new float array indexed [row, column], that is [y, x]. The lower bounds are checked
// before the wrapper is looked at, so a bad base raises the argument exception even for a dead
// asset.
MonoArray* TerrainData_GetHeights(MonoObject* self, int xBase, int yBase, int width, int height)
{
    // The sums are made in 64 bits, because an xBase of 2147483647 plus a width of 1 would
    // overflow an int. A negative size is judged by where it ends: base 10 with width -5 ends at 5
    // and passes, base 3 with width -5 ends at -2 and raises.
    if (xBase < 0 || yBase < 0 || int64_t(xBase) + width < 0 || int64_t(yBase) + height < 0)
        RaiseHeightsOutOfBounds();
    const Heightmap& heights = Heights(self);
    // The end is exclusive. On a map 513 samples wide, base 500 with width 13 ends at 513 and
    // passes, while width 14 raises.
    if (int64_t(xBase) + width > heights.GetWidth() || int64_t(yBase) + height > heights.GetHeight())
        RaiseHeightsOutOfBounds();
    // A negative size passes the checks as it stands and reads nothing.
    const int columns = std::max(width, 0), rows = std::max(height, 0);
    // Rows come first, so the values of one row lie next to each other and the height map can fill
    // the array as a single block.
    MonoArray* array =
        scripting_array_new_2d(GetScriptingManager().GetCommonClasses().floatSingle, sizeof(float), rows, columns);
    // An empty array has no element 0 to point at, so it is returned without being filled.
    if (array != nullptr && columns > 0 && rows > 0)
        heights.GetHeights(xBase, yBase, columns, rows, static_cast<float*>(scripting_array_element_ptr(array, 0, 4)));
    return array;
}

// The values of a script's array, checked against the rectangle they are to fill.
const float* HeightValues(MonoArray* values, int width, int height)
{
    // Tested before the length is read, so a missing array is reported by its parameter name and
    // not as a bad rectangle.
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("heights");
    // The signs are tested first, since a negative size cast to unsigned would become a huge one.
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and let a short
    // array through. A longer array is accepted and its tail ignored.
    if (width < 0 || height < 0 || uint64_t(scripting_array_length(values)) < uint64_t(width) * uint64_t(height))
        RaiseHeightsOutOfBounds();
    // Points into the script's own array and not at a copy, so it is to be used within the call
    // that received the array.
    return static_cast<const float*>(scripting_array_element_ptr(values, 0, 4));
}

// Shared by the immediate and the delayed call. All checks come before the first write, so a raise
// leaves the height map unchanged.
void SetHeights(MonoObject* self, int xBase, int yBase, int width, int height, MonoArray* values, bool delay)
{
    TerrainData& data = Data(self);
    Heightmap& heights = data.GetHeightmap();
    const float* samples = HeightValues(values, width, height);
    // HeightValues has already refused negative sizes, so testing the base and the far end is
    // enough here.
    if (xBase < 0 || yBase < 0 || int64_t(xBase) + width > heights.GetWidth() ||
        int64_t(yBase) + height > heights.GetHeight())
        RaiseHeightsOutOfBounds();
    // An empty rectangle inside the map is no error. It returns before the write and so also
    // spares the pass over the trees.
    if (width == 0 || height == 0)
        return;
    heights.SetHeights(xBase, yBase, width, height, samples, delay);
    // Trees stand on the ground, so new heights mean new tree positions. A delayed edit skips that
    // pass here to keep repeated edits cheap; the script can ask for it through
    // RecalculateTreePositions.
    if (!delay)
        data.GetTreeDatabase().RecalculateTreePositions();
}
void TerrainData_Internal_SetHeights(MonoObject* self, int xBase, int yBase, int width, int height, MonoArray* values)
{
    SetHeights(self, xBase, yBase, width, height, values, false);
}
// The patches' errors are left out of date by this call until
// Terrain.ApplyDelayedHeightmapModification recomputes them.
void TerrainData_Internal_SetHeightsDelayLOD(MonoObject* self, int xBase, int yBase, int width, int height,
                                             MonoArray* values)
{
    SetHeights(self, xBase, yBase, width, height, values, true);
}
float TerrainData_GetSteepness(MonoObject* self, float x, float y)
{
    return Heights(self).GetSteepness(x, y);
}
void TerrainData_INTERNAL_CALL_GetInterpolatedNormal(MonoObject* self, float x, float y, Vector3f* out)
{
    *out = Heights(self).GetInterpolatedNormal(x, y);
}
int TerrainData_GetAdjustedSize(MonoObject* self, int size)
{
    // Called only for its exception on a dead wrapper. The size calculation is static and uses
    // nothing of the asset.
    Heights(self);
    return Heightmap::GetAdjustedSize(size);
}

// ---- TerrainData: trees
MonoArray* TerrainData_get_treeInstances(MonoObject* self)
{
    const std::vector<TreeInstance>& trees = Trees(self).GetInstances();
    MonoClass* klass = GetTerrainScriptingClasses().treeInstance;
    // A class that was not found gives the script null instead of an exception; the prototype
    // getters do the same.
    if (klass == nullptr)
        return nullptr;
    // The elements are the structs themselves, 40 bytes each, and not references to objects.
    MonoArray* array = scripting_array_new(klass, sizeof(TreeInstance), trees.size());
    // The test for an empty list also keeps memcpy from being handed the pointer of an empty
    // vector, which may be null.
    if (array != nullptr && !trees.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(TreeInstance)), trees.data(),
               trees.size() * sizeof(TreeInstance));
    return array;
}
void TerrainData_set_treeInstances(MonoObject* self, MonoArray* array)
{
    // Tested before the asset is looked at. An empty array is allowed and leaves the terrain
    // without trees.
    if (array == nullptr)
        Scripting::RaiseNullException("(null)");
    TreeDatabase& trees = Trees(self);
    const uint32_t count = scripting_array_length(array);
    const auto* first = static_cast<const TreeInstance*>(scripting_array_element_ptr(array, 0, sizeof(TreeInstance)));
    // Replaces the whole list with copies, so later changes to the script's array do not reach the
    // terrain.
    trees.GetInstances().assign(first, first + count);
    // The list was changed directly and not through a method of the database, so the database has
    // to be told to bring its own state into line.
    trees.UpdateTreeInstances();
}
// With 3 trees the indices 0 to 2 pass, while -1 and 3 raise.
void CheckTreeIndex(const TreeDatabase& trees, int index)
{
    if (index < 0 || index >= int(trees.GetInstances().size()))
        Scripting::RaiseOutOfRangeException("index");
}
void TerrainData_INTERNAL_CALL_GetTreeInstance(MonoObject* self, int index, TreeInstance* out)
{
    const TreeDatabase& trees = Trees(self);
    CheckTreeIndex(trees, index);
    *out = trees.GetInstances()[size_t(index)];
}
void TerrainData_INTERNAL_CALL_SetTreeInstance(MonoObject* self, int index, const TreeInstance* instance)
{
    // Only fields other than the prototype index and the position may change here. A script is
    // expected to read the instance, alter it and hand it back; a tree is moved by removing and
    // adding it.
    TreeDatabase& trees = Trees(self);
    CheckTreeIndex(trees, index);
    // A reference into the list, not a copy, so it is read only up to the SetTree call.
    const TreeInstance& stored = trees.GetInstances()[size_t(index)];
    // Compared before the position, so an instance that differs in both is reported as a change of
    // prototype.
    if (instance->index != stored.index)
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
    // Exact: a NaN differs from everything.
    if (!(instance->position.x == stored.position.x && instance->position.y == stored.position.y &&
          instance->position.z == stored.position.z))
        Scripting::RaiseArgumentException("Cannot change the tree position.");
    trees.SetTree(index, *instance);
}
int TerrainData_get_treeInstanceCount(MonoObject* self)
{
    return int(Trees(self).GetInstances().size());
}

MonoArray* TerrainData_get_treePrototypes(MonoObject* self)
{
    const std::vector<TreePrototype>& prototypes = Trees(self).GetTreePrototypes();
    MonoClass* klass = GetTerrainScriptingClasses().treePrototype;
    if (klass == nullptr)
        return nullptr;
    // The prototypes are objects of a class, so the elements are references, unlike the tree
    // instances, which lie in their array as structs.
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), prototypes.size());
    for (size_t i = 0; array != nullptr && i < prototypes.size(); ++i)
    {
        MonoObject* record = scripting_object_new(klass);
        // If one record cannot be made the whole result is null, so a script does not receive an
        // array with holes.
        if (record == nullptr)
            return nullptr;
        TreePrototypeToMono(prototypes[i], record);
        // The array holds references, so the element goes in through the scripting helper and not
        // by a plain write.
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), record);
    }
    return array;
}
void TerrainData_set_treePrototypes(MonoObject* self, MonoArray* array)
{
    TreeDatabase& trees = Trees(self);
    // The records are read into a local list first. If element 2 of 3 is bad, the raise comes
    // before SetTreePrototypes and the database keeps its old prototypes.
    std::vector<TreePrototype> prototypes(scripting_array_length_safe(array));
    MonoClass* klass = GetTerrainScriptingClasses().treePrototype;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* record = Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i));
        // The class has to match exactly; an object of a derived class is refused too. The same
        // exception with the element's index covers a null element, a foreign class and a
        // prototype class that was not found.
        if (record == nullptr || klass == nullptr || scripting_object_get_class(record) != klass)
            Scripting::RaiseNullException("Element %d is null", int(i));
        TreePrototypeToCpp(record, prototypes[i]);
    }
    trees.SetTreePrototypes(prototypes);
}
void TerrainData_RemoveTreePrototype(MonoObject* self, int index)
{
    Trees(self).RemoveTreePrototype(index);
}
void TerrainData_RecalculateTreePositions(MonoObject* self)
{
    Trees(self).RecalculateTreePositions();
}
bool TerrainData_NeedUpgradeScaledTreePrototypes(MonoObject* self)
{
    return Trees(self).NeedUpgradeScaledPrototypes();
}
void TerrainData_UpgradeScaledTreePrototype(MonoObject* self)
{
    // The upgrade takes no index: it switches one setting that holds for the whole tree database.
    Trees(self).SetIgnorePrefabScale(false);
}
void TerrainData_RefreshPrototypes(MonoObject* self)
{
    // Details and trees keep separate prototype lists, so both databases are refreshed.
    TerrainData& data = Data(self);
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}
// Works on the asset alone and returns the database's answer.
// Terrain_INTERNAL_CALL_AddTreeInstance goes through the component instead, which also hands the
// tree to its cameras' tree renderers.
bool TerrainData_AddTree(MonoObject* self, const TreeInstance* instance)
{
    return Trees(self).AddTree(*instance);
}
int TerrainData_INTERNAL_CALL_RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int prototype)
{
    return Trees(self).RemoveTrees(*position, radius, prototype);
}

// ---- TerrainData: details and splats
int TerrainData_get_detailResolution(MonoObject* self)
{
    const DetailDatabase& details = Data(self).GetDetailDatabase();
    // Patches along one side times samples along one side of a patch: 64 patches of 16 samples
    // give 1024. The detail map is square, so this function is also registered as detailWidth and
    // detailHeight.
    return details.GetPatchCount() * details.GetPatchSamples();
}
int TerrainData_get_detailResolutionPerPatch(MonoObject* self)
{
    return Data(self).GetDetailDatabase().GetPatchSamples();
}
void TerrainData_Internal_SetDetailResolution(MonoObject* self, int patchCount, int samplesPerPatch)
{
    Data(self).GetDetailDatabase().SetDetailResolution(patchCount, samplesPerPatch);
}
void TerrainData_ResetDirtyDetails(MonoObject* self)
{
    Data(self).GetDetailDatabase().ResetDirtyDetails();
}
int TerrainData_get_alphamapLayers(MonoObject* self)
{
    // A layer is a splat prototype, so this number is also the third dimension of the alpha map
    // arrays.
    return int(Data(self).GetSplatDatabase().GetSplatPrototypes().size());
}
int TerrainData_get_Internal_alphamapResolution(MonoObject* self)
{
    return Data(self).GetSplatDatabase().GetAlphamapResolution();
}
void TerrainData_set_Internal_alphamapResolution(MonoObject* self, int resolution)
{
    Data(self).GetSplatDatabase().SetAlphamapResolution(resolution);
}
int TerrainData_get_Internal_baseMapResolution(MonoObject* self)
{
    return Data(self).GetSplatDatabase().GetBaseMapResolution();
}
void TerrainData_set_Internal_baseMapResolution(MonoObject* self, int resolution)
{
    Data(self).GetSplatDatabase().SetBaseMapResolution(resolution);
}
void TerrainData_RecalculateBasemapIfDirty(MonoObject* self)
{
    Data(self).GetSplatDatabase().RecalculateBasemapIfDirty();
}
void TerrainData_SetBasemapDirty(MonoObject* self, bool dirty)
{
    Data(self).GetSplatDatabase().SetBasemapDirty(dirty);
}
MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int index)
{
    return Scripting::ScriptingWrapperFor(Data(self).GetSplatDatabase().GetAlphaTexture(index));
}
int TerrainData_get_alphamapTextureCount(MonoObject* self)
{
    return Data(self).GetSplatDatabase().GetAlphaTextureCount();
}

// ---- TerrainData: waving grass
float TerrainData_get_wavingGrassStrength(MonoObject* self)
{
    return Data(self).GetDetailDatabase().GetWavingGrassStrength();
}
void TerrainData_set_wavingGrassStrength(MonoObject* self, float value)
{
    Data(self).GetDetailDatabase().SetWavingGrassStrength(value);
}
float TerrainData_get_wavingGrassAmount(MonoObject* self)
{
    return Data(self).GetDetailDatabase().GetWavingGrassAmount();
}
void TerrainData_set_wavingGrassAmount(MonoObject* self, float value)
{
    Data(self).GetDetailDatabase().SetWavingGrassAmount(value);
}
float TerrainData_get_wavingGrassSpeed(MonoObject* self)
{
    return Data(self).GetDetailDatabase().GetWavingGrassSpeed();
}
void TerrainData_set_wavingGrassSpeed(MonoObject* self, float value)
{
    Data(self).GetDetailDatabase().SetWavingGrassSpeed(value);
}
void TerrainData_INTERNAL_get_wavingGrassTint(MonoObject* self, ColorRGBAf* out)
{
    *out = Data(self).GetDetailDatabase().GetWavingGrassTint();
}
void TerrainData_INTERNAL_set_wavingGrassTint(MonoObject* self, const ColorRGBAf* tint)
{
    Data(self).GetDetailDatabase().SetWavingGrassTint(*tint);
}

// ---- TerrainData: detail layers
// A rectangle of negative size names no samples; an array of it cannot be made.
// A result of more than 2^28 values (a gigabyte of ints or floats) is refused before it is asked for.
constexpr uint64_t kMaximumResultValues = uint64_t(1) << 28;
// The layers count as a factor of the result's size; callers with one value per sample leave them
// at 1.
void CheckRectangle(int width, int height, const char* call, uint64_t layers = 1)
{
    // The limit itself is allowed: 16384 by 16384 is exactly 2^28 and passes, as does 8192 by 8192
    // with 4 layers. One more row in either case is refused.
    if (width < 0 || height < 0 || uint64_t(width) * uint64_t(height) * layers > kMaximumResultValues)
        Scripting::RaiseArgumentException("Invalid argument for %s", call);
}
// A script's int array, long enough for the rectangle.
const int* IntValues(MonoArray* values, int width, int height, const char* call)
{
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("details");
    // Has to come before the length test, because the unsigned product there is only right for
    // sizes that are not negative.
    CheckRectangle(width, height, call);
    if (uint64_t(scripting_array_length(values)) < uint64_t(width) * uint64_t(height))
        Scripting::RaiseArgumentException("Invalid argument for %s", call);
    return static_cast<const int*>(scripting_array_element_ptr(values, 0, 4));
}
MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int xBase, int yBase, int width, int height)
{
    const DetailDatabase& details = Data(self).GetDetailDatabase();
    // The first call has no buffer and only counts; the second fills an array of that size.
    // Nothing between the two may change the details, or the count would no longer fit.
    const int count = details.GetSupportedLayers(xBase, yBase, width, height, nullptr);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().int32, 4, std::max(count, 0));
    if (array != nullptr && count > 0)
        details.GetSupportedLayers(xBase, yBase, width, height,
                                   static_cast<int*>(scripting_array_element_ptr(array, 0, 4)));
    return array;
}
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int xBase, int yBase, int width, int height, int layer)
{
    // Checked before the array is asked for, so a bad size costs no memory. It also comes before
    // the wrapper is looked at.
    CheckRectangle(width, height, "GetDetailLayer");
    // Height is the first dimension, so a script reads the result as [y, x], the same order
    // IntValues expects when a layer is written back.
    MonoArray* array = scripting_array_new_2d(GetScriptingManager().GetCommonClasses().int32, 4, height, width);
    const DetailDatabase& details = Data(self).GetDetailDatabase();
    if (array != nullptr && width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer,
                         static_cast<int*>(scripting_array_element_ptr(array, 0, 4)));
    return array;
}
void TerrainData_Internal_SetDetailLayer(MonoObject* self, int xBase, int yBase, int width, int height, int layer,
                                         MonoArray* values)
{
    DetailDatabase& details = Data(self).GetDetailDatabase();
    // Resolved after the asset and before SetLayer, so a missing or short array raises with the
    // layer unchanged.
    const int* counts = IntValues(values, width, height, "SetDetailLayer");
    details.SetLayer(xBase, yBase, width, height, layer, counts);
}
void TerrainData_RemoveDetailPrototype(MonoObject* self, int index)
{
    Data(self).GetDetailDatabase().RemoveDetailPrototype(index);
}

// ---- TerrainData: alpha maps
MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int xBase, int yBase, int width, int height)
{
    if (xBase < 0 || yBase < 0 || width < 0 || height < 0)
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
    SplatDatabase& splats = Data(self).GetSplatDatabase();
    const int layers = int(splats.GetSplatPrototypes().size());
    // The layer count enters here because each sample carries one float per layer. Without
    // prototypes the product is 0, the check passes and the script gets an array whose last
    // dimension is empty.
    CheckRectangle(width, height, "GetAlphaMaps", uint64_t(layers));
    // The layer is the last dimension and so varies fastest, which keeps the weights of one sample
    // together. In a map 2 wide with 3 layers, element [1, 0, 2] is value (1 * 2 + 0) * 3 + 2 = 8.
    MonoArray* array =
        scripting_array_new_3d(GetScriptingManager().GetCommonClasses().floatSingle, 4, height, width, layers);
    if (array != nullptr && width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(xBase, yBase, width, height, static_cast<float*>(scripting_array_element_ptr(array, 0, 4)));
    return array;
}
void TerrainData_Internal_SetAlphamaps(MonoObject* self, int xBase, int yBase, int width, int height, MonoArray* values)
{
    SplatDatabase& splats = Data(self).GetSplatDatabase();
    const uint64_t layers = splats.GetSplatPrototypes().size();
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("map");
    // The sign tests stand first in the chain, so the unsigned product is reached only with sizes
    // that are not negative. The result limit of CheckRectangle is not applied, as the values
    // already exist and no array is made.
    if (xBase < 0 || yBase < 0 || width < 0 || height < 0 ||
        uint64_t(scripting_array_length(values)) < uint64_t(width) * uint64_t(height) * layers)
        Scripting::RaiseArgumentException("Invalid argument for SetAlphaMaps");
    // With no layers the length needed is 0, so an array of any length gets this far and nothing
    // is written.
    if (width > 0 && height > 0 && layers > 0)
        splats.SetAlphamaps(xBase, yBase, width, height,
                            static_cast<const float*>(scripting_array_element_ptr(values, 0, 4)));
}

// ---- TerrainData: detail and splat prototypes, as their managed records lay them out.
struct MonoDetailPrototype
{
    // Order and sizes of these fields must equal those of the managed class, because records are
    // copied as bytes. The two references have to stay in front: PrototypesToMono stores the first
    // two pointers again through the write barrier.
    MonoObject* prototype;
    MonoObject* prototypeTexture;
    ColorRGBAf healthyColor;
    ColorRGBAf dryColor;
    float minWidth, maxWidth, minHeight, maxHeight, noiseSpread, bendFactor;
    int32_t renderMode;
    // A full 32-bit integer and not a bool, so it fills four bytes of the record.
    int32_t usePrototypeMesh;
};
// Counts up to the end of the last field. With 8-byte pointers that is 16 for the references, 32
// for the colours, 24 for the six floats and 8 for the two integers, 80 in all. A field added at
// the end has to be named here in place of the present last one.
constexpr size_t kManagedDetailPrototypeSize = offsetof(MonoDetailPrototype, usePrototypeMesh) + sizeof(int32_t);
struct MonoSplatPrototype
{
    // The same rules hold as for the detail record: managed order, references first.
    MonoObject* texture;
    MonoObject* normalMap;
    Vector2f tileSize;
    Vector2f tileOffset;
    Vector4f specularMetallic;
    // With 8-byte pointers this field ends at byte 52: 16 for the references, 16 for the tile size
    // and offset, 16 for the vector and 4 here. The struct's size is rounded up beyond that, so
    // copying sizeof bytes would run past the managed object.
    float smoothness;
};
// The managed record ends at its last field; the native one is padded past it.
constexpr size_t kManagedSplatPrototypeSize = offsetof(MonoSplatPrototype, smoothness) + sizeof(float);

// Goes by instance ID alone: the object is not resolved here, and whether it really is a T is not
// checked.
template<class T>
PPtr<T> ReferenceTo(MonoObject* wrapper)
{
    PPtr<T> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFor(wrapper));
    return reference;
}
MonoObject* WrapperOf(int instanceID)
{
    return Scripting::GetScriptingWrapperForInstanceID(instanceID);
}

// The target is a native copy on the stack and not the managed record, so plain assignments are
// enough; PrototypesToMono takes care of the write barrier. The field list has to be kept in step
// with DetailPrototypeToCpp, or a value is lost when a script reads and writes back.
void DetailPrototypeToMono(const DetailPrototype& from, MonoDetailPrototype& to)
{
    to.prototype = WrapperOf(from.prototype.GetInstanceID());
    to.prototypeTexture = WrapperOf(from.prototypeTexture.GetInstanceID());
    to.healthyColor = from.healthyColor;
    to.dryColor = from.dryColor;
    to.minWidth = from.minWidth;
    to.maxWidth = from.maxWidth;
    to.minHeight = from.minHeight;
    to.maxHeight = from.maxHeight;
    to.noiseSpread = from.noiseSpread;
    to.bendFactor = from.bendFactor;
    to.renderMode = from.renderMode;
    to.usePrototypeMesh = from.usePrototypeMesh;
}
// Turns wrappers back into instance IDs, so the native prototype holds no managed pointer that the
// collector would have to know of.
void DetailPrototypeToCpp(const MonoDetailPrototype& from, DetailPrototype& to)
{
    to.prototype = ReferenceTo<GameObject>(from.prototype);
    to.prototypeTexture = ReferenceTo<Texture2D>(from.prototypeTexture);
    to.healthyColor = from.healthyColor;
    to.dryColor = from.dryColor;
    to.minWidth = from.minWidth;
    to.maxWidth = from.maxWidth;
    to.minHeight = from.minHeight;
    to.maxHeight = from.maxHeight;
    to.noiseSpread = from.noiseSpread;
    to.bendFactor = from.bendFactor;
    to.renderMode = from.renderMode;
    to.usePrototypeMesh = from.usePrototypeMesh;
}
// Sets every field of the record, which PrototypesToMono relies on, as it hands over an
// uninitialised one.
void SplatPrototypeToMono(const SplatPrototype& from, MonoSplatPrototype& to)
{
    to.texture = WrapperOf(from.texture.GetInstanceID());
    to.normalMap = WrapperOf(from.normalMap.GetInstanceID());
    to.tileSize = from.tileSize;
    to.tileOffset = from.tileOffset;
    to.specularMetallic = from.specularMetallic;
    to.smoothness = from.smoothness;
}
// The counterpart of SplatPrototypeToMono; a new field belongs in both, in the struct and in the
// managed class.
void SplatPrototypeToCpp(const MonoSplatPrototype& from, SplatPrototype& to)
{
    to.texture = ReferenceTo<Texture2D>(from.texture);
    to.normalMap = ReferenceTo<Texture2D>(from.normalMap);
    to.tileSize = from.tileSize;
    to.tileOffset = from.tileOffset;
    to.specularMetallic = from.specularMetallic;
    to.smoothness = from.smoothness;
}

// One new managed record per prototype, in order. The references are looked up (which may make
// wrappers) before the record is filled.
template<class Native, class Managed, size_t ManagedSize, void (*ToMono)(const Native&, Managed&)>
MonoArray* PrototypesToMono(const std::vector<Native>& prototypes, MonoClass* klass)
{
    // Without its managed class no record can be made, so the script gets null. This is the same
    // answer the tree prototype getter gives.
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), prototypes.size());
    for (size_t i = 0; array != nullptr && i < prototypes.size(); ++i)
    {
        MonoObject* record = scripting_object_new(klass);
        if (record == nullptr)
            return nullptr;
        // Left uninitialised: the converter fills each field, and the padding at the end is not
        // copied.
        Managed fields;
        ToMono(prototypes[i], fields);
        // Copies only the managed size. The two references travel along as plain bytes, which the
        // collector does not notice, so they are stored again below.
        memcpy(static_cast<void*>(RecordFields<Managed>(record)), &fields, ManagedSize);
        // Both kinds of record start with their two object references.
        MonoObject** references = RecordFields<MonoObject*>(record);
        // Puts the same pointer into the same slot once more, this time through the write barrier.
        // If a record type gets a third reference, it needs a store like this one too.
        StoreReference(&references[0], *reinterpret_cast<MonoObject**>(&fields));
        StoreReference(&references[1], reinterpret_cast<MonoObject**>(&fields)[1]);
        // The record enters the array only when it is complete.
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), record);
    }
    return array;
}
// Default prototypes filled from the array's records; a null element raises before anything changes.
template<class Native, class Managed, size_t ManagedSize, void (*ToCpp)(const Managed&, Native&)>
std::vector<Native> PrototypesToCpp(MonoArray* array, MonoClass* klass)
{
    std::vector<Native> prototypes(scripting_array_length_safe(array));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* record = Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i));
        // An exact match of class is needed before the copy below, which would otherwise read the
        // memory of an unrelated object as a prototype.
        if (record == nullptr || klass == nullptr || scripting_object_get_class(record) != klass)
            Scripting::RaiseNullException("Element %d is null", int(i));
        Managed fields;
        // Reading needs no write barrier. The bytes past the managed size stay unset, and the
        // converters use none of them.
        memcpy(static_cast<void*>(&fields), RecordFields<Managed>(record), ManagedSize);
        ToCpp(fields, prototypes[i]);
    }
    return prototypes;
}

MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    // The four arguments belong together: native type, record, record size and converter. The
    // compiler rejects a converter of the wrong types, but a wrong size constant would compile and
    // copy the wrong number of bytes.
    return PrototypesToMono<DetailPrototype, MonoDetailPrototype, kManagedDetailPrototypeSize, &DetailPrototypeToMono>(
        Data(self).GetDetailDatabase().GetDetailPrototypes(), GetTerrainScriptingClasses().detailPrototype);
}
void TerrainData_set_detailPrototypes(MonoObject* self, MonoArray* array)
{
    // Resolving the asset first means that a dead wrapper raises before the array is read.
    DetailDatabase& details = Data(self).GetDetailDatabase();
    details.SetDetailPrototypes(
        PrototypesToCpp<DetailPrototype, MonoDetailPrototype, kManagedDetailPrototypeSize, &DetailPrototypeToCpp>(
            array, GetTerrainScriptingClasses().detailPrototype));
}
MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    return PrototypesToMono<SplatPrototype, MonoSplatPrototype, kManagedSplatPrototypeSize, &SplatPrototypeToMono>(
        Data(self).GetSplatDatabase().GetSplatPrototypes(), GetTerrainScriptingClasses().splatPrototype);
}
void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* array)
{
    SplatDatabase& splats = Data(self).GetSplatDatabase();
    splats.SetSplatPrototypes(
        PrototypesToCpp<SplatPrototype, MonoSplatPrototype, kManagedSplatPrototypeSize, &SplatPrototypeToCpp>(
            array, GetTerrainScriptingClasses().splatPrototype));
}

struct Call
{
    // Namespace, class and method as the managed side declares them. The runtime finds the
    // function by this text, so a spelling mistake shows only when a script makes the call.
    const char* name;
    // The function's type is lost here. Parameters and return type must agree with the managed
    // declaration, and neither compiler can check it.
    const void* function;
};

// Builds the name and the address from one word, which keeps the two in step: DATA_CALL(HasUser)
// pairs "TavloEngine.TerrainData::HasUser" with TerrainData_HasUser.
#define DATA_CALL(name)                                                                                                \
    {                                                                                                                  \
        "TavloEngine.TerrainData::" #name, reinterpret_cast<const void*>(&TerrainData_##name)                          \
    }
// DATA_LIMIT(GetMaximumResolution) gives the name
// "TavloEngine.TerrainData::Internal_GetMaximumResolution" and the function GetMaximumResolution,
// which has no prefix of its own.
#define DATA_LIMIT(name)                                                                                               \
    {                                                                                                                  \
        "TavloEngine.TerrainData::Internal_" #name, reinterpret_cast<const void*>(&name)                               \
    }
// A new TerrainData function can be called from scripts only once it has an entry here. Entries
// are written out where the managed name and the function's name differ, as with the three that
// reuse another getter. The order has no meaning.
const Call s_TerrainDataCalls[] = {
    DATA_LIMIT(GetMaximumResolution),
    DATA_LIMIT(GetMinimumDetailResolutionPerPatch),
    DATA_LIMIT(GetMaximumDetailResolutionPerPatch),
    DATA_LIMIT(GetMaximumDetailPatchCount),
    DATA_LIMIT(GetMinimumAlphamapResolution),
    DATA_LIMIT(GetMaximumAlphamapResolution),
    DATA_LIMIT(GetMinimumBaseMapResolution),
    DATA_LIMIT(GetMaximumBaseMapResolution),
    DATA_CALL(Internal_Create),
    DATA_CALL(HasUser),
    DATA_CALL(AddUser),
    DATA_CALL(RemoveUser),
    DATA_CALL(get_heightmapWidth),
    DATA_CALL(get_heightmapHeight),
    {"TavloEngine.TerrainData::get_Internal_heightmapResolution",
     reinterpret_cast<const void*>(&TerrainData_get_heightmapWidth)},
    DATA_CALL(set_Internal_heightmapResolution),
    DATA_CALL(INTERNAL_get_heightmapScale),
    DATA_CALL(INTERNAL_get_size),
    DATA_CALL(INTERNAL_set_size),
    DATA_CALL(INTERNAL_get_bounds),
    DATA_CALL(get_thickness),
    DATA_CALL(set_thickness),
    DATA_CALL(GetHeight),
    DATA_CALL(GetInterpolatedHeight),
    DATA_CALL(GetHeights),
    DATA_CALL(Internal_SetHeights),
    DATA_CALL(Internal_SetHeightsDelayLOD),
    DATA_CALL(GetSteepness),
    DATA_CALL(INTERNAL_CALL_GetInterpolatedNormal),
    DATA_CALL(GetAdjustedSize),
    DATA_CALL(get_wavingGrassStrength),
    DATA_CALL(set_wavingGrassStrength),
    DATA_CALL(get_wavingGrassAmount),
    DATA_CALL(set_wavingGrassAmount),
    DATA_CALL(get_wavingGrassSpeed),
    DATA_CALL(set_wavingGrassSpeed),
    DATA_CALL(INTERNAL_get_wavingGrassTint),
    DATA_CALL(INTERNAL_set_wavingGrassTint),
    {"TavloEngine.TerrainData::get_detailWidth", reinterpret_cast<const void*>(&TerrainData_get_detailResolution)},
    {"TavloEngine.TerrainData::get_detailHeight", reinterpret_cast<const void*>(&TerrainData_get_detailResolution)},
    DATA_CALL(Internal_SetDetailResolution),
    DATA_CALL(get_detailResolution),
    DATA_CALL(get_detailResolutionPerPatch),
    DATA_CALL(ResetDirtyDetails),
    DATA_CALL(RefreshPrototypes),
    DATA_CALL(get_detailPrototypes),
    DATA_CALL(set_detailPrototypes),
    DATA_CALL(GetSupportedLayers),
    DATA_CALL(GetDetailLayer),
    DATA_CALL(Internal_SetDetailLayer),
    DATA_CALL(get_treeInstances),
    DATA_CALL(set_treeInstances),
    DATA_CALL(INTERNAL_CALL_GetTreeInstance),
    DATA_CALL(INTERNAL_CALL_SetTreeInstance),
    DATA_CALL(get_treeInstanceCount),
    DATA_CALL(get_treePrototypes),
    DATA_CALL(set_treePrototypes),
    DATA_CALL(RemoveTreePrototype),
    DATA_CALL(RecalculateTreePositions),
    DATA_CALL(RemoveDetailPrototype),
    DATA_CALL(NeedUpgradeScaledTreePrototypes),
    DATA_CALL(UpgradeScaledTreePrototype),
    DATA_CALL(get_alphamapLayers),
    DATA_CALL(GetAlphamaps),
    DATA_CALL(get_Internal_alphamapResolution),
    DATA_CALL(set_Internal_alphamapResolution),
    DATA_CALL(get_Internal_baseMapResolution),
    DATA_CALL(set_Internal_baseMapResolution),
    DATA_CALL(Internal_SetAlphamaps),
    DATA_CALL(RecalculateBasemapIfDirty),
    DATA_CALL(SetBasemapDirty),
    DATA_CALL(GetAlphamapTexture),
    DATA_CALL(get_alphamapTextureCount),
    DATA_CALL(get_splatPrototypes),
    DATA_CALL(set_splatPrototypes),
    DATA_CALL(AddTree),
    DATA_CALL(INTERNAL_CALL_RemoveTrees),
};
#undef DATA_CALL
#undef DATA_LIMIT

// ---- Terrain
#define TERRAIN_FIELD(type, name, field)                                                                               \
    type Terrain_get_##name(MonoObject* self)                                                                          \
    {                                                                                                                  \
        return TerrainOf(self).field;                                                                                  \
    }                                                                                                                  \
    void Terrain_set_##name(MonoObject* self, type value)                                                              \
    {                                                                                                                  \
        TerrainOf(self).field = value;                                                                                 \
    }
// Each line makes a getter and a setter that touch the field and do nothing else: no range check
// and no notice to the renderers. A setting that needs either has its own function below, such as
// detailObjectDensity. The first name has to match the entry in s_TerrainCalls.
TERRAIN_FIELD(float, treeDistance, m_TreeDistance)
TERRAIN_FIELD(float, treeBillboardDistance, m_TreeBillboardDistance)
TERRAIN_FIELD(float, treeCrossFadeLength, m_TreeCrossFadeLength)
TERRAIN_FIELD(int, treeMaximumFullLODCount, m_TreeMaximumFullLODCount)
TERRAIN_FIELD(float, detailObjectDistance, m_DetailObjectDistance)
TERRAIN_FIELD(float, heightmapPixelError, m_HeightmapPixelError)
TERRAIN_FIELD(int, heightmapMaximumLOD, m_HeightmapMaximumLOD)
TERRAIN_FIELD(float, basemapDistance, m_SplatMapDistance)
TERRAIN_FIELD(bool, castShadows, m_CastShadows)
TERRAIN_FIELD(int, reflectionProbeUsage, m_ReflectionProbeUsage)
TERRAIN_FIELD(bool, drawHeightmap, m_DrawHeightmap)
TERRAIN_FIELD(bool, drawTreesAndFoliage, m_DrawTreesAndFoliage)
TERRAIN_FIELD(bool, collectDetailPatches, m_CollectDetailPatches)
TERRAIN_FIELD(int, editorRenderFlags, m_EditorRenderFlags)
#undef TERRAIN_FIELD

MonoObject* Terrain_get_terrainData(MonoObject* self)
{
    // Looks the wrapper up by the stored ID, without resolving the asset to a native pointer here.
    return Scripting::GetScriptingWrapperForInstanceID(TerrainOf(self).GetTerrainData().GetInstanceID());
}
void Terrain_set_terrainData(MonoObject* self, MonoObject* data)
{
    Terrain& terrain = TerrainOf(self);
    PPtr<TerrainData> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFor(data));
    // Goes through the setter and not the field, because a change of data also has to drop the
    // cameras' renderers.
    terrain.SetTerrainData(reference);
}
float Terrain_get_detailObjectDensity(MonoObject* self)
{
    return TerrainOf(self).m_DetailObjectDensity;
}
void Terrain_set_detailObjectDensity(MonoObject* self, float density)
{
    // The component holds the value to its range, so a script that writes 2 reads back 1.
    TerrainOf(self).SetDetailObjectDensity(density);
}
int LightmapIndexToScript(uint16_t index)
{
    // The 16-bit field stores "none" as 65535. A script that sets -1 therefore reads -1 again and
    // not 65535, while an index such as 3 comes back unchanged.
    return index == 0xFFFF ? -1 : int(index);
}
int Terrain_get_lightmapIndex(MonoObject* self)
{
    return LightmapIndexToScript(TerrainOf(self).m_LightmapIndex);
}
void Terrain_set_lightmapIndex(MonoObject* self, int index)
{
    TerrainOf(self).SetLightmapIndex(index, kStaticLightmap);
}
int Terrain_get_realtimeLightmapIndex(MonoObject* self)
{
    return LightmapIndexToScript(TerrainOf(self).m_LightmapIndexDynamic);
}
void Terrain_set_realtimeLightmapIndex(MonoObject* self, int index)
{
    TerrainOf(self).SetLightmapIndex(index, kDynamicLightmap);
}
void Terrain_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    *out = TerrainOf(self).m_LightmapTilingOffset;
}
void Terrain_INTERNAL_set_lightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    // Set through the component, so that the renderers already made receive the new value.
    TerrainOf(self).SetLightmapST(*value, kStaticLightmap);
}
// Gives the value as stored. The one narrowed to the dynamic rectangle comes from
// GetLightmapSTConsideringDynamicUVRect and is not what a script sees.
void Terrain_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    *out = TerrainOf(self).m_LightmapTilingOffsetDynamic;
}
void Terrain_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    TerrainOf(self).SetLightmapST(*value, kDynamicLightmap);
}
int Terrain_get_materialType(MonoObject* self)
{
    return TerrainOf(self).m_MaterialType;
}
void Terrain_INTERNAL_get_legacySpecular(MonoObject* self, ColorRGBAf* out)
{
    // The colour is kept in bytes and handed out in 0 to 1, so a channel of 127 reads as about
    // 0.498. SpecularByte is the way back.
    const ColorRGBA32& c = TerrainOf(self).m_LegacySpecular;
    *out = ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F);
}
void Terrain_set_materialType(MonoObject* self, int type)
{
    TerrainOf(self).SetMaterialType(type);
}
MonoObject* Terrain_get_materialTemplate(MonoObject* self)
{
    // Returns the stored template whatever the material type is, although the splat materials use
    // it only for the custom type.
    return Scripting::GetScriptingWrapperForInstanceID(TerrainOf(self).m_MaterialTemplate.GetInstanceID());
}
void Terrain_set_materialTemplate(MonoObject* self, MonoObject* material)
{
    Terrain& terrain = TerrainOf(self);
    PPtr<Material> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFor(material));
    terrain.SetMaterialTemplate(reference);
}
uint8_t SpecularByte(float channel)
{
    // NaN goes to 0 with the lower bound.
    const float held = channel > 0.0F ? (channel < 1.0F ? channel : 1.0F) : 0.0F;
    // Adding a half rounds to the nearest byte: 0.5 becomes 128, and 127 / 255 comes back as 127.
    // The value is already held to 0 to 1, so the sum is at most 255.5 and fits; converting a
    // float outside the byte's range would be undefined.
    return uint8_t(held * 255.0F + 0.5F);
}
void Terrain_INTERNAL_set_legacySpecular(MonoObject* self, const ColorRGBAf* value)
{
    TerrainOf(self).SetLegacySpecular(
        ColorRGBA32(SpecularByte(value->r), SpecularByte(value->g), SpecularByte(value->b), SpecularByte(value->a)));
}
void Terrain_set_legacyShininess(MonoObject* self, float shininess)
{
    TerrainOf(self).SetLegacyShininess(shininess);
}
float Terrain_get_treeLODBiasMultiplier(MonoObject* self)
{
    return TerrainOf(self).GetTreeLODBiasMultiplier();
}
// Checked before the terrain is looked at; a NaN passes as it is.
void Terrain_set_treeLODBiasMultiplier(MonoObject* self, float multiplier)
{
    // 0 and -2 both become 0.001, while a small positive value such as 0.0005 is kept. The script
    // gets a warning and not an exception, and the call goes on.
    if (multiplier <= 0.0F)
    {
        WarningStringObject("treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.",
                            Scripting::GetInstanceIDFor(self));
        multiplier = 0.001F;
    }
    TerrainOf(self).SetTreeLODBiasMultiplier(multiplier);
}
float Terrain_get_legacyShininess(MonoObject* self)
{
    return TerrainOf(self).m_LegacyShininess;
}
float Terrain_INTERNAL_CALL_SampleHeight(MonoObject* self, const Vector3f* position)
{
    return TerrainOf(self).SampleHeight(*position);
}
void Terrain_ApplyDelayedHeightmapModification(MonoObject* self)
{
    TerrainOf(self).ApplyDelayedHeightmapModification();
}
void Terrain_INTERNAL_CALL_AddTreeInstance(MonoObject* self, const TreeInstance* instance)
{
    TerrainOf(self).AddTreeInstance(*instance);
}
void Terrain_INTERNAL_CALL_RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int prototype)
{
    // A terrain whose asset does not resolve removes nothing and raises nothing. The number of
    // removed trees is dropped here; the TerrainData call returns it.
    if (TerrainData* data = TerrainOf(self).GetTerrainData())
        data->GetTreeDatabase().RemoveTrees(*position, radius, prototype);
}
void Terrain_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right, MonoObject* bottom)
{
    // A null or destroyed neighbour is no error: it arrives as null, meaning no terrain on that
    // side. Only the terrain's own wrapper raises.
    TerrainOf(self).SetNeighbors(NativeOf<Terrain>(left), NativeOf<Terrain>(top), NativeOf<Terrain>(right),
                                 NativeOf<Terrain>(bottom));
}
// The managed reflection-probe blend record: the probe's wrapper and its weight.
struct ScriptingReflectionProbeBlendInfo
{
    // This is a struct that lies directly in the list's array, so its size is the step from one
    // element to the next. With 8-byte pointers that is 8 + 4, padded to 16.
    MonoObject* probe;
    float weight;
};
void Terrain_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Terrain& terrain = TerrainOf(self);
    dynamic_array<ReflectionProbeBlendInfo> probes(kMemTempAlloc);
    // Without a probe manager the result stays empty, and the script's list is still prepared and
    // finished with a count of 0.
    if (const ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->GetClosestProbes(terrain.GetWorldAABB(), nullptr, terrain.m_ReflectionProbeUsage, probes);
    const int count = int(probes.size());
    // The script's own list is reused: this call provides its item array with room for the count.
    // A null answer is reported as a missing result argument.
    MonoArray* items = Scripting::PrepareListForFill(result, int(sizeof(ScriptingReflectionProbeBlendInfo)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("result");
    for (int i = 0; i < count; ++i)
    {
        auto* element = static_cast<ScriptingReflectionProbeBlendInfo*>(
            scripting_array_element_ptr(items, i, int(sizeof(ScriptingReflectionProbeBlendInfo))));
        // The probe is a managed reference inside the list's array and needs the write barrier;
        // the weight is plain data and is simply assigned.
        StoreReference(&element->probe, Scripting::ScriptingWrapperFor(probes[i].probe));
        element->weight = probes[i].weight;
    }
    // Comes after the last element has been written.
    Scripting::FinishListFill(result, count, false);
}
// A managed property block holds its native sheet in its first field.
ShaderPropertySheet* SheetOf(MonoObject* block)
{
    ShaderPropertySheet* sheet = nullptr;
    // The pointer is copied out as bytes, so the field is not read through an unrelated type. A
    // null block leaves the sheet null.
    if (block != nullptr)
        memcpy(&sheet, RecordFields<char>(block), sizeof(sheet));
    return sheet;
}
void Terrain_SetSplatMaterialPropertyBlock(MonoObject* self, MonoObject* block)
{
    // A null block is allowed and takes the extra properties away.
    TerrainOf(self).CopySplatMaterialCustomProps(SheetOf(block));
}
void Terrain_Internal_GetSplatMaterialPropertyBlock(MonoObject* self, MonoObject* block)
{
    Terrain& terrain = TerrainOf(self);
    ShaderPropertySheet* sheet = SheetOf(block);
    // Reading needs a sheet to write into, so here a null block raises, unlike in the setter.
    if (sheet == nullptr)
        Scripting::RaiseNullException("GetRef");
    terrain.GetSplatMaterialCustomProps(*sheet);
}
void Terrain_INTERNAL_CALL_GetPosition(MonoObject* self, Vector3f* out)
{
    *out = TerrainOf(self).GetPosition();
}
void Terrain_Flush(MonoObject* self)
{
    TerrainOf(self).Flush();
}
MonoObject* Terrain_get_activeTerrain()
{
    ITerrainManager* manager = GetITerrainManager();
    // The call is static and has no wrapper to check. Without a manager or an active terrain the
    // answer is null.
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->GetActiveTerrain()) : nullptr;
}
MonoArray* Terrain_get_activeTerrains()
{
    ITerrainManager* manager = GetITerrainManager();
    MonoClass* klass = GetTerrainScriptingClasses().terrain;
    if (klass == nullptr)
        return nullptr;
    // Without a manager the count is 0, so the script gets an empty array and the loop does not
    // touch the null manager.
    const size_t count = manager != nullptr ? manager->GetActiveTerrains().size() : 0;
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), count);
    for (size_t i = 0; array != nullptr && i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i),
                                                      Scripting::ScriptingWrapperFor(manager->GetActiveTerrains()[i]));
    return array;
}
MonoObject* Terrain_CreateTerrainGameObject(MonoObject* data)
{
    ITerrainManager* manager = GetITerrainManager();
    // Without the manager no object is made and the script gets null.
    if (manager == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(manager->CreateTerrainGameObject(NativeOf<TerrainData>(data)));
}

// ---- Tree: its data is always none.
MonoObject* Tree_get_data(MonoObject* self)
{
    // The three Tree calls use Self only for its exception, so a destroyed tree still raises
    // although there is nothing to read.
    Self<Tree>(self);
    return nullptr;
}
void Tree_set_data(MonoObject* self, MonoObject*)
{
    // The value handed in is ignored.
    Self<Tree>(self);
}
bool Tree_get_hasSpeedTreeWind(MonoObject* self)
{
    Self<Tree>(self);
    return false;
}

// TERRAIN_CALL(Flush) pairs "TavloEngine.Terrain::Flush" with Terrain_Flush.
#define TERRAIN_CALL(name)                                                                                             \
    {                                                                                                                  \
        "TavloEngine.Terrain::" #name, reinterpret_cast<const void*>(&Terrain_##name)                                  \
    }
// Expands to two entries, so both functions must exist under these names. Read-only properties
// such as activeTerrain, and those passed by pointer under INTERNAL_ names, are listed one by one
// with TERRAIN_CALL.
#define TERRAIN_PROPERTY(name) TERRAIN_CALL(get_##name), TERRAIN_CALL(set_##name)
// Holds the calls of Terrain and, at its end, the three of Tree, so one export registers both
// classes.
const Call s_TerrainCalls[] = {
    TERRAIN_PROPERTY(terrainData),
    TERRAIN_PROPERTY(treeDistance),
    TERRAIN_PROPERTY(treeBillboardDistance),
    TERRAIN_PROPERTY(treeCrossFadeLength),
    TERRAIN_PROPERTY(treeMaximumFullLODCount),
    TERRAIN_PROPERTY(detailObjectDistance),
    TERRAIN_PROPERTY(detailObjectDensity),
    TERRAIN_PROPERTY(heightmapPixelError),
    TERRAIN_PROPERTY(heightmapMaximumLOD),
    TERRAIN_PROPERTY(basemapDistance),
    TERRAIN_PROPERTY(lightmapIndex),
    TERRAIN_PROPERTY(realtimeLightmapIndex),
    TERRAIN_CALL(INTERNAL_get_lightmapScaleOffset),
    TERRAIN_CALL(INTERNAL_set_lightmapScaleOffset),
    TERRAIN_CALL(INTERNAL_get_realtimeLightmapScaleOffset),
    TERRAIN_CALL(INTERNAL_set_realtimeLightmapScaleOffset),
    TERRAIN_PROPERTY(castShadows),
    TERRAIN_PROPERTY(reflectionProbeUsage),
    TERRAIN_CALL(GetClosestReflectionProbesInternal),
    TERRAIN_PROPERTY(materialType),
    TERRAIN_PROPERTY(materialTemplate),
    TERRAIN_CALL(INTERNAL_get_legacySpecular),
    TERRAIN_CALL(INTERNAL_set_legacySpecular),
    TERRAIN_PROPERTY(legacyShininess),
    TERRAIN_PROPERTY(drawHeightmap),
    TERRAIN_PROPERTY(drawTreesAndFoliage),
    TERRAIN_CALL(INTERNAL_CALL_SampleHeight),
    TERRAIN_CALL(ApplyDelayedHeightmapModification),
    TERRAIN_CALL(INTERNAL_CALL_AddTreeInstance),
    TERRAIN_CALL(SetNeighbors),
    TERRAIN_PROPERTY(treeLODBiasMultiplier),
    TERRAIN_PROPERTY(collectDetailPatches),
    TERRAIN_PROPERTY(editorRenderFlags),
    TERRAIN_CALL(INTERNAL_CALL_GetPosition),
    TERRAIN_CALL(Flush),
    TERRAIN_CALL(INTERNAL_CALL_RemoveTrees),
    TERRAIN_CALL(SetSplatMaterialPropertyBlock),
    TERRAIN_CALL(Internal_GetSplatMaterialPropertyBlock),
    TERRAIN_CALL(get_activeTerrain),
    TERRAIN_CALL(get_activeTerrains),
    TERRAIN_CALL(CreateTerrainGameObject),
    {"TavloEngine.Tree::get_data", reinterpret_cast<const void*>(&Tree_get_data)},
    {"TavloEngine.Tree::set_data", reinterpret_cast<const void*>(&Tree_set_data)},
    {"TavloEngine.Tree::get_hasSpeedTreeWind", reinterpret_cast<const void*>(&Tree_get_hasSpeedTreeWind)},
};
#undef TERRAIN_CALL
#undef TERRAIN_PROPERTY
} // namespace

// A managed tree prototype record: the prefab's wrapper, then the bend factor.
void TreePrototypeToMono(const TreePrototype& prototype, MonoObject* record)
{
    // The prefab's wrapper is stored first: a new wrapper may move nothing the record holds.
    MonoObject* prefab = Scripting::GetScriptingWrapperForInstanceID(prototype.prefab.GetInstanceID());
    // The reference is the record's first field and the bend factor follows right behind it, at
    // offset 8 with 8-byte pointers. TreePrototypeToCpp reads the same two offsets, so both change
    // together with the managed class.
    StoreReference(RecordFields<MonoObject*>(record), prefab);
    *reinterpret_cast<float*>(RecordFields<char>(record) + sizeof(MonoObject*)) = prototype.bendFactor;
}
// The caller must have checked that the record is not null and is of the prototype class, because
// the offsets are trusted here. Only these two fields are set; the rest of the native prototype
// keeps its values.
void TreePrototypeToCpp(MonoObject* record, TreePrototype& prototype)
{
    prototype.prefab.SetInstanceID(Scripting::GetInstanceIDFor(*RecordFields<MonoObject*>(record)));
    prototype.bendFactor = *reinterpret_cast<const float*>(RecordFields<char>(record) + sizeof(MonoObject*));
}

void InitializeTerrainScriptingClasses()
{
    // Makes a second call harmless: the old table is freed first and not leaked.
    CleanupTerrainScriptingClasses();
    auto* table = TAVLO_NEW(TerrainScriptingClasses, kMemScriptManager)();
    // These lookups may find nothing and leave a null entry, which is why the array getters and
    // setters test the class before they use it.
    table->detailPrototype = OptionalType(kEngineAssembly, "TavloEngine", "DetailPrototype");
    table->splatPrototype = OptionalType(kEngineAssembly, "TavloEngine", "SplatPrototype");
    table->terrain = OptionalType(kEngineAssembly, "TavloEngine", "Terrain");
    table->createTerrainGameObject =
        OptionalMethod(kEngineAssembly, "TavloEngine", "Terrain", "CreateTerrainGameObject");
    table->treeInstance = OptionalType(kEngineAssembly, "TavloEngine", "TreeInstance");
    table->treePrototype = OptionalType(kEngineAssembly, "TavloEngine", "TreePrototype");
    // Published only when all entries are filled, so s_Classes does not point to a half-made
    // table.
    s_Classes = table;
}

// References got from GetTerrainScriptingClasses end here, so callers should fetch the table anew
// and not keep it.
void CleanupTerrainScriptingClasses()
{
    if (s_Classes != nullptr)
        TAVLO_DELETE(s_Classes, kMemScriptManager);
    // Without this a second clean-up would delete the table twice, and the next lookup would use
    // freed memory instead of making a new one.
    s_Classes = nullptr;
}

// Makes the table on first use, so the bindings work whether or not the runtime has called the
// initialiser.
const TerrainScriptingClasses& GetTerrainScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        InitializeTerrainScriptingClasses();
        // The runtime keeps module callbacks for the process's life: hand them over once.
        if (!s_ClassesRegistered)
            s_ClassesRegistered =
                SetupModuleScriptingClasses(&InitializeTerrainScriptingClasses, &CleanupTerrainScriptingClasses);
    }
    // The pointer is read after the registration, so it is the current table even if a callback
    // has replaced the one made above.
    return *s_Classes;
}

// Has to run before a script makes its first TerrainData call, since the runtime resolves these
// methods by their registered names.
void ExportTerrainDataBindings()
{
    for (const Call& call : s_TerrainDataCalls)
        scripting_add_internal_call(call.name, call.function);
}

// Covers Terrain and Tree; the TerrainData calls have their own export above, and both are needed
// for terrain scripts to work.
void ExportTerrainsBindings()
{
    for (const Call& call : s_TerrainCalls)
        scripting_add_internal_call(call.name, call.function);
}
