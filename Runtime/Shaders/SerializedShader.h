#pragma once
// The stored, already parsed form of a shader: its properties, sub-shaders, passes and per-stage
// programs, and its dependencies. Every name that a pass's sub-programs use is stored once, in the
// pass's names table; the sub-program records store indices into it. Reading restores the names
// from the table; writing rebuilds the table from the names. Plain values, one thread at a time.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Shaders/SerializedShaderProperties.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/SerializedSubProgram.h"

namespace Lumivex
{
enum
{
    kShaderTypeCount = 6 // none, vertex, fragment, geometry, hull, domain
};

using NameIndexMap = std::map<TavloStr, int32_t>;

// The name's index in a names table, adding it with the next index when new.
int GetIndexForName(NameIndexMap& names, const TavloStr& name);

struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;

    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SubPrograms, "m_SubPrograms");
    }
};

enum PassType : int32_t
{
    kPassTypeNormal = 0,
    kPassTypeUse = 1,
    kPassTypeGrab = 2
};

struct SerializedPass
{
    int32_t m_Type = kPassTypeNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;                     // bit s: the program of stage s is present
    SerializedProgram m_Programs[kShaderTypeCount]; // entry 0 is never stored
    bool m_HasInstancingVariant = false;
    TavloStr m_UseName;
    TavloStr m_Name;
    TavloStr m_TextureName;
    SerializedTagMap m_Tags;
    NameIndexMap m_NameIndices;

    // Rebuilds the names table and every index from the names of the stages in the mask.
    void CreateNamesTable();
    // Restores the names and keyword sets of the stages in the mask from the indices.
    void ReconstructNamesFromTable();

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // The type-tree transfer neither reads nor writes: it touches neither.
    if (transfer.IsWriting())
        CreateNamesTable();
    transfer.Transfer(m_NameIndices, "m_NameIndices");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    transfer.Transfer(m_Programs[1], "progVertex");
    transfer.Transfer(m_Programs[2], "progFragment");
    transfer.Transfer(m_Programs[3], "progGeometry");
    transfer.Transfer(m_Programs[4], "progHull");
    transfer.Transfer(m_Programs[5], "progDomain");
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    if (transfer.IsReading())
        ReconstructNamesFromTable();
}

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

struct SerializedShaderDependency
{
    TavloStr from; // the name a lookup asks for
    TavloStr to;   // the shader that answers it

    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    TavloStr m_Name;
    TavloStr m_CustomEditorName;
    TavloStr m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};
} // namespace Lumivex
