/*
 * Turns shader parameter names into built-in numbers and back. Constant tables list the primary
 * names in number order, then synonyms and array names; InitializeBuiltinShaderParamNames merges
 * them into the sorted tables of s_Names, which the name lookups search by bisection. The way back
 * from number to name indexes the constant tables directly and works without initialization.
 * CheckMatrixParam uses the instance-matrix lookup to record where a shader keeps such a matrix.
 * Initialization must come before the lookups and, as nothing here locks, must not overlap with
 * them.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
// A name's position is its built-in number, so entries may be added, moved or removed only
// together with the enum. The synonym and array tables below repeat these positions as plain
// numbers: a name inserted before tavlo_LightPosition0, number 8, would put those from 8 on out of
// step. A list shorter than kShaderVecCount still compiles, but ends in null pointers that the
// sort would hand to strcmp.
const char* const kVectorNames[kShaderVecCount] = {"tavlo_LightColor0",
                                                   "tavlo_LightColor1",
                                                   "tavlo_LightColor2",
                                                   "tavlo_LightColor3",
                                                   "tavlo_LightColor4",
                                                   "tavlo_LightColor5",
                                                   "tavlo_LightColor6",
                                                   "tavlo_LightColor7",
                                                   "tavlo_LightPosition0",
                                                   "tavlo_LightPosition1",
                                                   "tavlo_LightPosition2",
                                                   "tavlo_LightPosition3",
                                                   "tavlo_LightPosition4",
                                                   "tavlo_LightPosition5",
                                                   "tavlo_LightPosition6",
                                                   "tavlo_LightPosition7",
                                                   "tavlo_SpotDirection0",
                                                   "tavlo_SpotDirection1",
                                                   "tavlo_SpotDirection2",
                                                   "tavlo_SpotDirection3",
                                                   "tavlo_SpotDirection4",
                                                   "tavlo_SpotDirection5",
                                                   "tavlo_SpotDirection6",
                                                   "tavlo_SpotDirection7",
                                                   "tavlo_LightAtten0",
                                                   "tavlo_LightAtten1",
                                                   "tavlo_LightAtten2",
                                                   "tavlo_LightAtten3",
                                                   "tavlo_LightAtten4",
                                                   "tavlo_LightAtten5",
                                                   "tavlo_LightAtten6",
                                                   "tavlo_LightAtten7",
                                                   "tavlo_VertexLightParams",
                                                   "glstate_lightmodel_ambient",
                                                   "_WorldSpaceLightPos0",
                                                   "_LightColor0",
                                                   "_WorldSpaceCameraPos",
                                                   "tavlo_WorldTransformParams",
                                                   "_ProjectionParams",
                                                   "_ScreenParams",
                                                   "_ZBufferParams",
                                                   "tavlo_OrthoParams",
                                                   "_LightPositionRange",
                                                   "tavlo_Ambient",
                                                   "tavlo_LightmapFade",
                                                   "_ShadowOffsets0",
                                                   "_ShadowOffsets1",
                                                   "_ShadowOffsets2",
                                                   "_ShadowOffsets3",
                                                   "_LightShadowData",
                                                   "tavlo_LightShadowBias",
                                                   "_LightSplitsNear",
                                                   "_LightSplitsFar",
                                                   "tavlo_ShadowSplitSpheres0",
                                                   "tavlo_ShadowSplitSpheres1",
                                                   "tavlo_ShadowSplitSpheres2",
                                                   "tavlo_ShadowSplitSpheres3",
                                                   "tavlo_ShadowSplitSqRadii",
                                                   "tavlo_ShadowCascadeScales",
                                                   "tavlo_ShadowFadeCenterAndType",
                                                   "tavlo_LODFade",
                                                   "tavlo_LightmapST",
                                                   "tavlo_DynamicLightmapST",
                                                   "tavlo_SHAr",
                                                   "tavlo_SHAg",
                                                   "tavlo_SHAb",
                                                   "tavlo_SHBr",
                                                   "tavlo_SHBg",
                                                   "tavlo_SHBb",
                                                   "tavlo_SHC",
                                                   "_Time",
                                                   "_SinTime",
                                                   "_CosTime",
                                                   "_PiTime",
                                                   "tavlo_DeltaTime",
                                                   "tavlo_4LightPosX0",
                                                   "tavlo_4LightPosY0",
                                                   "tavlo_4LightPosZ0",
                                                   "tavlo_4LightAtten0",
                                                   "tavlo_FogStart",
                                                   "tavlo_FogEnd",
                                                   "tavlo_FogDensity",
                                                   "tavlo_FogColor",
                                                   "tavlo_FogParams",
                                                   "tavlo_NPOTScale",
                                                   "tavlo_CameraWorldClipPlanes0",
                                                   "tavlo_CameraWorldClipPlanes1",
                                                   "tavlo_CameraWorldClipPlanes2",
                                                   "tavlo_CameraWorldClipPlanes3",
                                                   "tavlo_CameraWorldClipPlanes4",
                                                   "tavlo_CameraWorldClipPlanes5",
                                                   "tavlo_AmbientSky",
                                                   "tavlo_AmbientEquator",
                                                   "tavlo_AmbientGround",
                                                   "tavlo_IndirectSpecColor",
                                                   "tavlo_SpecCube0_HDR",
                                                   "tavlo_SpecCube0_BoxMax",
                                                   "tavlo_SpecCube0_BoxMin",
                                                   "tavlo_SpecCube0_ProbePosition",
                                                   "tavlo_SpecCube1_HDR",
                                                   "tavlo_SpecCube1_BoxMax",
                                                   "tavlo_SpecCube1_BoxMin",
                                                   "tavlo_SpecCube1_ProbePosition",
                                                   "tavlo_BillboardNormal",
                                                   "tavlo_BillboardTangent",
                                                   "tavlo_BillboardCameraParams",
                                                   "tavlo_ProbeVolumeMin",
                                                   "tavlo_ProbeVolumeSizeInv",
                                                   "tavlo_ProbeVolumeParams",
                                                   "tavlo_StereoEyeIndex"};

// Numbered by position as well. The four tavlo_WorldToShadow entries must stay adjacent at 6 to 9,
// because an array is described only by its first number and its size.
const char* const kMatrixNames[kShaderMatCount] = {"glstate_matrix_projection",
                                                   "tavlo_MatrixV",
                                                   "tavlo_MatrixInvV",
                                                   "tavlo_MatrixVP",
                                                   "tavlo_WorldToCamera",
                                                   "tavlo_CameraToWorld",
                                                   "tavlo_WorldToShadow0",
                                                   "tavlo_WorldToShadow1",
                                                   "tavlo_WorldToShadow2",
                                                   "tavlo_WorldToShadow3",
                                                   "tavlo_LightmapMatrix",
                                                   "tavlo_Projector",
                                                   "tavlo_ProjectorDistance",
                                                   "tavlo_ProjectorClip",
                                                   "tavlo_GUIClipTextureMatrix",
                                                   "tavlo_WorldToLight",
                                                   "tavlo_CameraProjection",
                                                   "tavlo_CameraInvProjection",
                                                   "tavlo_ProbeVolumeWorldToObject"};

// Numbered by position. The spellings gray and grey are separate entries, 3 and 4, as are
// grayscaleRamp and greyscaleRamp, 5 and 6, so code that compares numbers must allow for both.
const char* const kTexEnvNames[kShaderTexEnvCount] = {"white",
                                                      "black",
                                                      "red",
                                                      "gray",
                                                      "grey",
                                                      "grayscaleRamp",
                                                      "greyscaleRamp",
                                                      "bump",
                                                      "blackCube",
                                                      "lightmap",
                                                      "tavlo_Lightmap",
                                                      "tavlo_LightmapInd",
                                                      "tavlo_DynamicLightmap",
                                                      "tavlo_DynamicDirectionality",
                                                      "tavlo_DynamicNormal",
                                                      "_DitherMaskLOD",
                                                      "_DitherMaskLOD2D",
                                                      "tavlo_RandomRotation16",
                                                      "tavlo_NHxRoughness",
                                                      "tavlo_SpecCube0",
                                                      "tavlo_SpecCube1",
                                                      "tavlo_ProbeVolumeSH"};

// The position is also the slot of mat that CheckMatrixParam fills: tavlo_ObjectToWorld lands in
// mat[2].
const char* const kInstanceMatrixNames[kShaderInstanceMatCount] = {
    "glstate_matrix_mvp",  "glstate_matrix_modelview0",           "tavlo_ObjectToWorld",
    "tavlo_WorldToObject", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};

// Several entries may carry the same number, but a name should occur once per table, since a
// search returns just one of two equal names and the sort does not fix which. Only the pointer is
// kept, so the text must outlive the table; here it comes from string literals.
struct NameAlias
{
    const char* name;
    int index;
};

const NameAlias kInstanceMatrixSynonyms[] = {{"_Object2World", 2}, {"_World2Object", 3}};

// Only the first four lights have these names. The numbers follow the groups of eight in
// kVectorNames: light 2 is 2 for diffuse, 8 + 2 = 10 for position, 16 + 2 = 18 for spot direction
// and 24 + 2 = 26 for attenuation.
const NameAlias kVectorSynonyms[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19}};

// The shadow names without a digit and those ending in 0 both mean matrix 6, and the digits 1 to 3
// go on to 9. _LightMatrix0 stands for tavlo_WorldToLight, number 15.
const NameAlias kMatrixSynonyms[] = {
    {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},         {"tavlo_World2Shadow", 6},  {"tavlo_World2Shadow0", 6}, {"tavlo_World2Shadow1", 7},
    {"tavlo_World2Shadow2", 8},    {"tavlo_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},         {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13}};

// A run of adjacent built-ins that can also be named as one array.
struct ArrayName
{
    const char* name;
    int size;
    // The number of element 0, to which both the array's name and that element's own name resolve.
    int first;
};

// Each run has to match kVectorNames: _ShadowOffsets starts at 45 and covers four names up to 48,
// tavlo_CameraWorldClipPlanes covers 85 to 90. The compiler does not check this, so a change to
// the name list needs a look here too.
const ArrayName kVectorArrays[] = {{"tavlo_LightColor", 8, 0},
                                   {"tavlo_LightPosition", 8, 8},
                                   {"tavlo_SpotDirection", 8, 16},
                                   {"tavlo_LightAtten", 8, 24},
                                   {"_ShadowOffsets", 4, 45},
                                   {"tavlo_ShadowSplitSpheres", 4, 53},
                                   {"tavlo_CameraWorldClipPlanes", 6, 85}};
const ArrayName kMatrixArrays[] = {{"tavlo_WorldToShadow", 4, 6}};

// A name table with room for the longest list (vectors, their synonyms and array names), filled
// and sorted once at start-up: building it takes nothing from the engine's heaps, which stay as
// the allocator tests expect them.
constexpr size_t kMaxNameTableSize = kShaderVecCount + std::size(kVectorSynonyms) + std::size(kVectorArrays);

// Fixed storage with the few vector-like calls used here. Entries stand in insertion order until
// SortTable runs, and FindName gives right answers only after that.
struct NameTable
{
    NameAlias entries[kMaxNameTableSize];
    size_t count = 0;

    // An entry past the capacity is dropped without notice. The vector list fills the capacity
    // exactly; if the matrix or texture list ever outgrew it, kMaxNameTableSize would have to take
    // that list into account.
    void push_back(const NameAlias& entry)
    {
        if (count < kMaxNameTableSize)
            entries[count++] = entry;
    }
    // Appends whatever position is passed; the later sort makes the order irrelevant.
    void insert(const NameAlias* /*at end*/, const NameAlias* first, const NameAlias* last)
    {
        for (; first != last; ++first)
            push_back(*first);
    }
    NameAlias* begin() { return entries; }
    NameAlias* end() { return entries + count; }
    const NameAlias* begin() const { return entries; }
    const NameAlias* end() const { return entries + count; }
};

struct BuiltinParamNames
{
    bool initialized = false;
    NameTable instanceMatrices;
    NameTable vectors;
    NameTable matrices;
    NameTable texEnvs;
    // The length of the array starting at each number, 1 where none starts. The index is the
    // built-in number, not the place in the sorted table.
    uint16_t vectorArraySizes[kShaderVecCount];
    uint16_t matrixArraySizes[kShaderMatCount];
};

// Static storage starts out zeroed, so before initialization the tables are empty and lookups find
// nothing.
BuiltinParamNames s_Names;

// strcmp orders by byte value: capitals, then the underscore, then small letters. FindName must
// compare the same way, or its bisection could pass over names that are present.
void SortTable(NameTable& table)
{
    std::sort(table.begin(), table.end(),
              [](const NameAlias& a, const NameAlias& b) { return std::strcmp(a.name, b.name) < 0; });
}

template<size_t N>
void AddPrimaryNames(NameTable& table, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        table.push_back({names[i], int(i)});
}

template<size_t N>
void AddAliases(NameTable& table, const NameAlias (&aliases)[N])
{
    table.insert(table.end(), aliases, aliases + N);
}

// Adds the array's name as one more alias of its first element and writes the length at that
// number alone: tavlo_LightColor sets sizes[0] to 8 and leaves sizes[1] to sizes[7] as they were.
// The caller fills sizes with 1 beforehand.
template<size_t N>
void AddArrays(NameTable& table, uint16_t* sizes, const ArrayName (&arrays)[N])
{
    for (const ArrayName& array : arrays)
    {
        table.push_back({array.name, array.first});
        sizes[array.first] = uint16_t(array.size);
    }
}

// Bisects to the first entry not less than the name, then tests for equality, because lower_bound
// also stops at a neighbour when the name is missing. outIndex may be null and is written only on
// success. Case matters: _time does not find _Time.
bool FindName(const NameTable& table, const char* name, int* outIndex)
{
    if (name == nullptr)
        return false;
    auto found =
        std::lower_bound(table.begin(), table.end(), name,
                         [](const NameAlias& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    // The end test comes first: for a name that sorts after the last entry there is no element to
    // read.
    if (found == table.end() || std::strcmp(found->name, name) != 0)
        return false;
    if (outIndex != nullptr)
        *outIndex = found->index;
    return true;
}

// An index out of range, negative ones included, gives an empty string rather than null.
template<size_t N>
const char* NameAt(const char* const (&names)[N], int index)
{
    return index >= 0 && size_t(index) < N ? names[index] : "";
}
} // namespace

// Fills each table with its primary names and whatever synonyms and arrays it has, then sorts it.
// The sort must follow the last addition, since an entry appended afterwards would break the order
// that the search relies on.
void InitializeBuiltinShaderParamNames()
{
    // Without this test a second call would append the names again.
    if (s_Names.initialized)
        return;
    AddPrimaryNames(s_Names.instanceMatrices, kInstanceMatrixNames);
    AddAliases(s_Names.instanceMatrices, kInstanceMatrixSynonyms);
    SortTable(s_Names.instanceMatrices);

    // Has to precede AddArrays, which overwrites only the first number of each array.
    std::fill(std::begin(s_Names.vectorArraySizes), std::end(s_Names.vectorArraySizes), uint16_t(1));
    AddPrimaryNames(s_Names.vectors, kVectorNames);
    AddAliases(s_Names.vectors, kVectorSynonyms);
    AddArrays(s_Names.vectors, s_Names.vectorArraySizes, kVectorArrays);
    SortTable(s_Names.vectors);

    std::fill(std::begin(s_Names.matrixArraySizes), std::end(s_Names.matrixArraySizes), uint16_t(1));
    AddPrimaryNames(s_Names.matrices, kMatrixNames);
    AddAliases(s_Names.matrices, kMatrixSynonyms);
    AddArrays(s_Names.matrices, s_Names.matrixArraySizes, kMatrixArrays);
    SortTable(s_Names.matrices);

    AddPrimaryNames(s_Names.texEnvs, kTexEnvNames);
    SortTable(s_Names.texEnvs);
    s_Names.initialized = true;
}

// Empties the tables so that a later initialization starts from nothing; the names are literals,
// so there is no text to free. The array sizes keep their values, hidden by the cleared flag until
// the next initialization fills them again.
void CleanupBuiltinShaderParamNames()
{
    s_Names.instanceMatrices = NameTable();
    s_Names.vectors = NameTable();
    s_Names.matrices = NameTable();
    s_Names.texEnvs = NameTable();
    s_Names.initialized = false;
}

// Primary names and synonyms are treated alike. The result is also false before initialization and
// after cleanup.
bool IsShaderInstanceMatrixParam(const char* name, int* outIndex)
{
    return FindName(s_Names.instanceMatrices, name, outIndex);
}
// An array name gives its first element: tavlo_SpotDirection and tavlo_SpotDirection0 both give
// 16.
bool IsVectorBuiltinParam(const char* name, int* outIndex)
{
    return FindName(s_Names.vectors, name, outIndex);
}
bool IsMatrixBuiltinParam(const char* name, int* outIndex)
{
    return FindName(s_Names.matrices, name, outIndex);
}
bool IsTexEnvBuiltinParam(const char* name, int* outIndex)
{
    return FindName(s_Names.texEnvs, name, outIndex);
}

// Returns the primary name, so a synonym does not survive the round trip: _World2Object is number
// 3, and number 3 is tavlo_WorldToObject.
const char* GetShaderInstanceMatrixParamName(int index)
{
    return NameAt(kInstanceMatrixNames, index);
}
const char* GetBuiltinVectorParamName(int index)
{
    return NameAt(kVectorNames, index);
}
const char* GetBuiltinMatrixParamName(int index)
{
    return NameAt(kMatrixNames, index);
}
const char* GetBuiltinTexEnvParamName(int index)
{
    return NameAt(kTexEnvNames, index);
}

// Gives the length only at the start of an array: 8 gives 8, for tavlo_LightPosition, while 9
// gives 1 although it lies inside that array. A number out of range or a call before
// initialization gives 1 as well, so the caller gets a usable element count in each case.
int GetBuiltinVectorParamArraySize(BuiltinShaderVectorParam index)
{
    if (!s_Names.initialized || index < 0 || index >= kShaderVecCount)
        return 1;
    return s_Names.vectorArraySizes[index];
}

int GetBuiltinMatrixParamArraySize(BuiltinShaderMatrixParam index)
{
    if (!s_Names.initialized || index < 0 || index >= kShaderMatCount)
        return 1;
    return s_Names.matrixArraySizes[index];
}

// Walks the eight entries of the constant array tables and so needs no initialization. It is true
// for tavlo_LightColor, but false for the element tavlo_LightColor0 and for synonyms such as
// _World2Shadow, which the lookups do resolve.
bool IsBuiltinArrayName(const char* name)
{
    if (name == nullptr)
        return false;
    for (const ArrayName& array : kVectorArrays)
        if (std::strcmp(array.name, name) == 0)
            return true;
    for (const ArrayName& array : kMatrixArrays)
        if (std::strcmp(array.name, name) == 0)
            return true;
    return false;
}

// Records the binding when the name is an instance matrix; a false return leaves mat untouched. A
// primary name and its synonym share a slot, so if both are passed the later call overwrites the
// earlier: _Object2World and tavlo_ObjectToWorld both write mat[2].
bool BuiltinShaderParamIndices::CheckMatrixParam(const char* name, int index, int rowCount, int colCount, int cbKey,
                                                 bool isVectorized)
{
    int which = -1;
    if (!IsShaderInstanceMatrixParam(name, &which))
        return false;
    MatrixParamData& data = mat[which];
    data.gpuIndex = index;
    data.rows = short(rowCount);
    data.cols = short(colCount);
    data.cbKey = cbKey;
    data.isVectorized = isVectorized;
    return true;
}

// Matches the whole name in either case and returns its place in the list: TexCoord1 becomes
// TEXCOORD1, channel 4. The first texture-coordinate set is spelled without a digit, so TEXCOORD0
// gives kShaderChannelNone.
ShaderChannel GetShaderChannelFromName(const std::string& name)
{
    std::string upper = name;
    // Folds only a to z, by hand, so the result does not depend on the locale as toupper would.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    // Must stay in ShaderChannel order, since the loop casts the position to the enum: COLOR is 2
    // and the four texture-coordinate names are 3 to 6, the same group that WidenBatchChannelMask
    // handles as bits 2 to 6.
    static const char* const kChannelNames[kShaderChannelCount] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                                                   "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (upper == kChannelNames[i])
            return ShaderChannel(i);
    return kShaderChannelNone;
}
