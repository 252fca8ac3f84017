// The terrain data's internal calls as scripts make them, on the managed runtime: a program of
// calls from the input on a terrain asset a script made with new (33 × 33 heights, one tree
// prototype, one tree, drawn by a terrain object), with rectangles, indices and values from the
// input, arrays of any shape the call's rectangle asks for or smaller, null arrays and arrays of
// records with null elements. A refused call raises a managed exception or logs; none ends the
// process or reads outside an array.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Fuzz/FuzzScripting.h"
#include "Tests/Fuzz/FuzzTerrainScriptCallSeeds.h"

// Startup resolves the runtime's functions, the engine classes and a method handle per row of
// kCalls, and keeps them in s_Harness and g_Mono for the life of the process. Each input then
// builds a fresh terrain asset and is cut into seven-byte steps. Step picks a row by the first
// byte, turns the other six into integers, floats, arrays and records, and builds the argument
// list by walking the row's letters. The steps of one input share the asset, so what an earlier
// call changed is what a later one meets. At the end the native terrain object and asset are
// destroyed, which leaves the next input to start from its own.
void RegisterModuleICalls_Terrain();
void InitializeModule_Terrain();

namespace
{
// A call: its method and the kinds of its arguments, one letter each (i integer, f float, R the
// rectangle x y width height, H float[,], D int[,], A float[,,], T a tree record, t TreeInstance[],
// P TreePrototype[], Q DetailPrototype[], S SplatPrototype[], V a Vector2, N a Vector3 out); a
// leading s passes the asset as the static call's first argument.
struct CallSpec
{
    // Looked up together with the parameter count that ParameterCount derives from the letters, so
    // a wrong letter string stops startup in MethodOf when it changes the count.
    const char* name;
    const char* arguments;
};
// A row's position is its call number: the fuzz::kCall constants and the first byte of a step both
// index this table, so rows must keep the order those constants assume. A missing row would leave
// null pointers at the end, which ParameterCount would dereference.
constexpr CallSpec kCalls[fuzz::kTerrainScriptCallCount] = {
    {"GetHeight", "ii"},
    {"GetInterpolatedHeight", "ff"},
    {"GetHeights", "R"},
    {"Internal_SetHeights", "RH"},
    {"Internal_SetHeightsDelayLOD", "RH"},
    {"GetSteepness", "ff"},
    {"INTERNAL_CALL_GetInterpolatedNormal", "sffN"},
    {"GetSupportedLayers", "R"},
    {"GetDetailLayer", "Ri"},
    {"Internal_SetDetailLayer", "RiD"},
    {"GetAlphamaps", "R"},
    {"Internal_SetAlphamaps", "RA"},
    {"INTERNAL_CALL_GetTreeInstance", "siT"},
    {"INTERNAL_CALL_SetTreeInstance", "siT"},
    {"get_treeInstances", ""},
    {"set_treeInstances", "t"},
    {"set_treePrototypes", "P"},
    {"RemoveTreePrototype", "i"},
    {"RemoveDetailPrototype", "i"},
    {"GetAlphamapTexture", "i"},
    {"Internal_SetDetailResolution", "ii"},
    {"set_Internal_heightmapResolution", "i"},
    {"set_Internal_alphamapResolution", "i"},
    {"set_detailPrototypes", "Q"},
    {"set_splatPrototypes", "S"},
    {"INTERNAL_CALL_RemoveTrees", "sVfi"},
    {"RecalculateTreePositions", ""},
};

// Filled once by StartScriptingWithTerrain and only read afterwards.
struct Harness
{
    MonoClass* data = nullptr;
    MonoClass* terrain = nullptr;
    MonoClass* treePrototype = nullptr;
    MonoClass* detailPrototype = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* treeInstance = nullptr;
    MonoClass* heights = nullptr; // float[,]
    MonoClass* details = nullptr; // int[,]
    MonoClass* alphas = nullptr;  // float[,,]
    // Parallel to kCalls: calls[c] is the method of row c.
    MonoMethod* calls[fuzz::kTerrainScriptCallCount] = {};
    MonoMethod* createTerrain = nullptr;
    MonoMethod* setSize = nullptr;
};
Harness s_Harness;

// The runtime's entry points the harness calls, looked up once.
struct MonoEntryPoints
{
    MonoArray* (*array_new)(MonoDomain*, MonoClass*, uintptr_t);
    MonoObject* (*object_new)(MonoDomain*, MonoClass*);
    void (*runtime_object_init)(MonoObject*);
    char* (*array_addr_with_size)(MonoArray*, int, uintptr_t);
    MonoArray* (*array_new_full)(MonoDomain*, MonoClass*, uintptr_t*, intptr_t*);
    MonoClass* (*array_class_get)(MonoClass*, uint32_t);
    MonoClass* (*get_single_class)();
    MonoClass* (*get_int32_class)();
    MonoMethod* (*class_get_method_from_name)(MonoClass*, const char*, int);
};
MonoEntryPoints g_Mono;

// F is deduced from the member passed in, so the cast takes its signature from MonoEntryPoints; a
// member declared with the wrong signature compiles and fails only when called. A missing export
// aborts at startup instead of leaving a null pointer for later.
template<class F>
void Look(F& function, const char* name)
{
    function = reinterpret_cast<F>(GetMonoFunctionAddress(name));
    if (function == nullptr)
    {
        fprintf(stderr, "fuzz: the runtime has no %s\n", name);
        abort();
    }
}

// Must run before MethodOf or the array helpers, which call through g_Mono without checking it.
void LookUpEntryPoints()
{
    Look(g_Mono.array_new, "mono_array_new");
    Look(g_Mono.object_new, "mono_object_new");
    Look(g_Mono.runtime_object_init, "mono_runtime_object_init");
    Look(g_Mono.array_addr_with_size, "mono_array_addr_with_size");
    Look(g_Mono.array_new_full, "mono_array_new_full");
    Look(g_Mono.array_class_get, "mono_array_class_get");
    Look(g_Mono.get_single_class, "mono_get_single_class");
    Look(g_Mono.get_int32_class, "mono_get_int32_class");
    Look(g_Mono.class_get_method_from_name, "mono_class_get_method_from_name");
}

MonoClass* EngineClass(const char* name)
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", name);
    if (klass == nullptr)
    {
        fprintf(stderr, "fuzz: no class %s\n", name);
        abort();
    }
    return klass;
}

// The match is on name and parameter count alone, so two overloads of the same length are not told
// apart.
MonoMethod* MethodOf(MonoClass* klass, const char* name, int count)
{
    MonoMethod* method = g_Mono.class_get_method_from_name(klass, name, count);
    if (method == nullptr)
    {
        fprintf(stderr, "fuzz: no method %s taking %d\n", name, count);
        abort();
    }
    return method;
}

// R stands for four parameters and any other letter for one, the leading s included: "RiD" gives 4
// + 1 + 1 = 6 and "sffN" gives 4.
int ParameterCount(const char* arguments)
{
    int count = 0;
    for (const char* a = arguments; *a != 0; ++a)
        count += *a == 'R' ? 4 : 1;
    return count;
}

// The order matters: the scripting runtime comes first, then g_Mono, then the classes, and the
// methods last because they are looked up on those classes. The terrain module and the global
// managers are created only where none exist yet.
void StartScriptingWithTerrain()
{
    fuzz::StartScriptingWithFixture();
    LookUpEntryPoints();
    if (GetITerrainManager() == nullptr)
        InitializeModule_Terrain();
    RegisterModuleICalls_Terrain();
    ManagerContextInitializeClasses();
    if (GetTimeManagerPtr() == nullptr)
        CreateMissingGlobalGameManagers();
    Harness& h = s_Harness;
    h.data = EngineClass("TerrainData");
    h.terrain = EngineClass("Terrain");
    h.treePrototype = EngineClass("TreePrototype");
    h.detailPrototype = EngineClass("DetailPrototype");
    h.splatPrototype = EngineClass("SplatPrototype");
    h.treeInstance = EngineClass("TreeInstance");
    // Ties the native types to their managed classes. A native type that isn't found is skipped,
    // while a missing managed class aborts in EngineClass.
    for (const char* name : {"TerrainData", "Terrain", "Transform"})
        if (const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name))
            Scripting::RegisterScriptingClassForType(type, EngineClass(name));
    // The second argument is the rank, which must equal the number of lengths later handed to
    // GridOf for that class.
    h.heights = g_Mono.array_class_get(g_Mono.get_single_class(), 2);
    h.details = g_Mono.array_class_get(g_Mono.get_int32_class(), 2);
    h.alphas = g_Mono.array_class_get(g_Mono.get_single_class(), 3);
    for (int c = 0; c < fuzz::kTerrainScriptCallCount; ++c)
        h.calls[c] = MethodOf(h.data, kCalls[c].name, ParameterCount(kCalls[c].arguments));
    h.createTerrain = MethodOf(h.terrain, "CreateTerrainGameObject", 1);
    h.setSize = MethodOf(h.data, "INTERNAL_set_size", 1);
}

// Selectors below 16 pick an edge value from the table, including sizes next to the 33 heights a
// side. The rest are read as a signed byte: 100 stays 100, 200 becomes -56 and 255 becomes -1.
int IntegerOf(uint8_t selector)
{
    const int values[] = {0,
                          1,
                          -1,
                          2,
                          4,
                          16,
                          32,
                          33,
                          34,
                          -2,
                          -33,
                          std::numeric_limits<int>::max(),
                          std::numeric_limits<int>::min(),
                          1 << 20,
                          -(1 << 20),
                          1000};
    return selector < 16 ? values[selector] : int(int8_t(selector));
}

// Selectors below 8 pick a special value; the rest are signed sixteenths, from -8 to just under 8.
// So 24 gives 1.5 and 200 gives -56 / 16 = -3.5.
float FloatOf(uint8_t selector)
{
    const float values[] = {0.0F,
                            0.5F,
                            1.0F,
                            -1.0F,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30F};
    return selector < 8 ? values[selector] : float(int8_t(selector)) / 16.0F;
}

// A null self marks a static call. The exception is caught in a local and dropped, so a refused
// call doesn't stop the steps after it.
MonoObject* Invoke(MonoMethod* method, MonoObject* self, void** arguments)
{
    MonoObject* exception = nullptr;
    return scripting_method_invoke(ScriptingMethodMono{method, self != nullptr}, self, arguments, &exception);
}

// A multi-dimensional array of the lengths, each held to 0-40 (so a huge rectangle asks for no
// huge array).
MonoObject* GridOf(MonoClass* klass, std::vector<uintptr_t> lengths)
{
    // The lengths were passed by value, so the cut changes only this copy.
    for (uintptr_t& length : lengths)
        length = std::min<uintptr_t>(length, 40);
    // One lower bound per dimension, all zero, as C# arrays have.
    std::vector<intptr_t> lower(lengths.size(), 0);
    return reinterpret_cast<MonoObject*>(
        g_Mono.array_new_full(scripting_domain_get(), klass, lengths.data(), lower.data()));
}

// Clamps while the value is still signed: -33 becomes 0, where a direct cast to uintptr_t would
// wrap to a huge length. 1000 becomes 40.
uintptr_t Held(int value)
{
    return uintptr_t(std::clamp(value, 0, 40));
}

// The low two bits of shape choose null (0), the rectangle's own size (1), one by one (2) or one
// short each way (3). Rows come first: width 33, height 16 and shape 3 give [15, 32]. A side over
// 40 is cut, so even shape 1 can be smaller than the rectangle. Negative layers ask for a
// two-dimensional array; zero layers still make three dimensions, the last one empty.
MonoObject* GridArgument(MonoClass* klass, uint8_t shape, int width, int height, int layers)
{
    uintptr_t w = Held(width), hgt = Held(height);
    switch (shape & 3)
    {
    case 0:
        return nullptr;
    case 2:
        w = hgt = 1;
        break;
    case 3:
        w = w > 0 ? w - 1 : 0;
        hgt = hgt > 0 ? hgt - 1 : 0;
        break;
    default:
        break;
    }
    if (layers >= 0)
        return GridOf(klass, {hgt, w, uintptr_t(layers)});
    return GridOf(klass, {hgt, w});
}

// An array of records of the class: null, empty, one or three long, its elements new records or
// null.
MonoObject* RecordArray(MonoClass* klass, uint8_t shape)
{
    const uintptr_t lengths[] = {0, 0, 1, 3};
    // Bits 4 and 5 choose null, empty, one or three; bit 2 leaves the elements null. So 0x20 means
    // one constructed record, which MakeTerrainData relies on.
    const int slot = (shape >> 4) & 3;
    if (slot == 0)
        return nullptr;
    MonoArray* array = g_Mono.array_new(scripting_domain_get(), klass, lengths[slot]);
    if (array == nullptr || (shape & 4) != 0)
        return reinterpret_cast<MonoObject*>(array);
    for (uintptr_t i = 0; i < lengths[slot]; ++i)
    {
        MonoObject* record = g_Mono.object_new(scripting_domain_get(), klass);
        // mono_object_new only allocates; this call runs the default constructor.
        if (record != nullptr)
            g_Mono.runtime_object_init(record);
        auto** slotAddress = reinterpret_cast<MonoObject**>(g_Mono.array_addr_with_size(array, sizeof(void*), i));
        // The array is a managed object that holds references, so the store goes through the write
        // barrier to let the collector see it.
        scripting_gc_wbarrier_generic_store(slotAddress, record);
    }
    return reinterpret_cast<MonoObject*>(array);
}

// A tree record: position, width, height and rotation from value, white colours, the prototype
// index.
void FillTree(uint8_t* record, float value, int prototype)
{
    // Six floats fill bytes 0 to 23, the two colours bytes 24 to 31, the index bytes 32 to 35, and
    // the last four are zero. The buffer must hold 40 bytes.
    for (size_t at = 0; at < 24; at += sizeof(float))
        memcpy(record + at, &value, sizeof(float));
    memset(record + 24, 0xff, 8);
    memcpy(record + 32, &prototype, sizeof(int));
    memset(record + 36, 0, 4);
}

// Reads the same length bits as RecordArray, but the trees are values stored inline, 40 bytes
// apart. There are thus no null elements and no write barrier, and bit 2 has no effect.
MonoObject* TreeArray(uint8_t shape, float value, int prototype)
{
    const uintptr_t lengths[] = {0, 0, 1, 3};
    const int slot = (shape >> 4) & 3;
    if (slot == 0)
        return nullptr;
    MonoArray* array = g_Mono.array_new(scripting_domain_get(), s_Harness.treeInstance, lengths[slot]);
    for (uintptr_t i = 0; array != nullptr && i < lengths[slot]; ++i)
        FillTree(reinterpret_cast<uint8_t*>(g_Mono.array_addr_with_size(array, 40, i)), value, prototype);
    return reinterpret_cast<MonoObject*>(array);
}

// The asset a script makes: new TerrainData, its resolution and size, a tree prototype and a
// tree, and a terrain object drawing it.
MonoObject* MakeTerrainData(MonoObject** terrainObject)
{
    Harness& h = s_Harness;
    MonoObject* data = g_Mono.object_new(scripting_domain_get(), h.data);
    if (data == nullptr)
        return nullptr;
    g_Mono.runtime_object_init(data);
    int resolution = 33;
    // Value arguments are passed by address; the arrays and the asset below are passed as the
    // object pointer itself.
    void* resolutionArgument[] = {&resolution};
    Invoke(h.calls[fuzz::kCallSetHeightmapResolution], data, resolutionArgument);
    float size[3] = {100.0F, 20.0F, 100.0F};
    void* sizeArgument[] = {size};
    Invoke(h.setSize, data, sizeArgument);
    // The prototype is set before the tree, whose prototype index 0 refers to it.
    void* prototypes[] = {RecordArray(h.treePrototype, 0x20)};
    Invoke(h.calls[fuzz::kCallSetTreePrototypes], data, prototypes);
    void* trees[] = {TreeArray(0x20, 0.5F, 0)};
    Invoke(h.calls[fuzz::kCallSetTreeInstances], data, trees);
    void* terrainArgument[] = {data};
    *terrainObject = Invoke(h.createTerrain, nullptr, terrainArgument);
    return data;
}

void Step(MonoObject* data, const fuzz::TerrainScriptStep& step)
{
    Harness& h = s_Harness;
    // The remainder makes any byte a valid row: with 27 rows, 30 selects row 3.
    const int call = step.call % fuzz::kTerrainScriptCallCount;
    const char* spec = kCalls[call].arguments;
    const bool isStatic = spec[0] == 's';
    int rect[4] = {IntegerOf(step.x), IntegerOf(step.y), IntegerOf(step.width), IntegerOf(step.height)};
    int index = IntegerOf(step.index);
    // The second integer argument reuses the x byte, so a row with two integers gets index first
    // and x second.
    int second = rect[0];
    float values[2] = {FloatOf(step.x), FloatOf(step.y)};
    // Three floats serve both V, which needs two, and N, which needs room for three.
    float vector[3] = {values[0], values[1], 0.0F};
    uint8_t tree[40] = {};
    FillTree(tree, values[0], index);
    // Picked by bits 2 and 3 of the array byte, beside the shape in bits 0 and 1: 13 means full
    // size with four layers.
    const int layers[] = {0, 1, 2, 4};
    // Holds addresses of the locals above, so the call has to happen before Step returns.
    std::vector<void*> arguments;
    int floatsUsed = 0, integersUsed = 0;
    for (const char* a = spec; *a != 0; ++a)
        switch (*a)
        {
        case 's':
            arguments.push_back(data);
            break;
        case 'i':
            arguments.push_back(integersUsed++ == 0 ? &index : &second);
            break;
        case 'f':
            // The first f takes x and later ones y; the min keeps the index inside the two values.
            arguments.push_back(&values[std::min(floatsUsed++, 1)]);
            break;
        case 'R':
            for (int& r : rect)
                arguments.push_back(&r);
            break;
        case 'H':
            arguments.push_back(GridArgument(h.heights, step.array, rect[2], rect[3], -1));
            break;
        case 'D':
            arguments.push_back(GridArgument(h.details, step.array, rect[2], rect[3], -1));
            break;
        case 'A':
            arguments.push_back(GridArgument(h.alphas, step.array, rect[2], rect[3], layers[(step.array >> 2) & 3]));
            break;
        case 'T':
            arguments.push_back(tree);
            break;
        case 't':
            arguments.push_back(TreeArray(step.array, values[0], index));
            break;
        case 'P':
            arguments.push_back(RecordArray(h.treePrototype, step.array));
            break;
        case 'Q':
            arguments.push_back(RecordArray(h.detailPrototype, step.array));
            break;
        case 'S':
            arguments.push_back(RecordArray(h.splatPrototype, step.array));
            break;
        case 'V':
        case 'N':
            arguments.push_back(vector);
            break;
        default:
            break;
        }
    // GetHeight takes x and y: the rectangle's first two.
    if (call == fuzz::kCallGetHeight)
        arguments = {&rect[0], &rect[1]};
    // For a static row the asset is already the first argument, so self is null.
    Invoke(h.calls[call], isStatic ? nullptr : data, arguments.data());
}

// The bytes of a step must be written in the order LLVMFuzzerTestOneInput reads them; a change to
// one needs the same change in the other.
void WriteSeeds(const std::string& folder)
{
    for (const fuzz::TerrainScriptSeed& seed : fuzz::TerrainScriptSeeds())
    {
        fuzz::Bytes bytes;
        for (const fuzz::TerrainScriptStep& step : seed.steps)
            for (uint8_t b : {step.call, step.x, step.y, step.width, step.height, step.index, step.array})
                fuzz::Append(bytes, b);
        fuzz::WriteSeed(folder, seed.name, bytes);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Comes before the runtime starts, since WriteSeeds uses neither s_Harness nor g_Mono.
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    StartScriptingWithTerrain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // 4096 bytes bound an input to 585 steps of seven bytes.
    fuzz::Input input(data, std::min<size_t>(size, 4 * 1024));
    MonoObject* terrainObject = nullptr;
    MonoObject* asset = MakeTerrainData(&terrainObject);
    if (asset == nullptr)
        return 0;
    // A tail shorter than seven bytes is ignored, so a step is never half filled.
    while (input.Remaining() >= 7)
    {
        fuzz::TerrainScriptStep step{};
        step.call = input.Byte();
        step.x = input.Byte();
        step.y = input.Byte();
        step.width = input.Byte();
        step.height = input.Byte();
        step.index = input.Byte();
        step.array = input.Byte();
        Step(asset, step);
    }
    // The terrain object goes before the asset it draws. It is null when its creation returned
    // nothing, and the native pointer is checked separately from the wrapper.
    if (terrainObject != nullptr)
        if (Object* go = Scripting::GetCachedPtrFromScriptingWrapper(terrainObject))
            DestroyObjectHighLevel(go);
    if (Object* native = Scripting::GetCachedPtrFromScriptingWrapper(asset))
        DestroyObjectHighLevel(native);
    return 0;
}
