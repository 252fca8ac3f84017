#pragma once
// Built-in shader parameters: the names of the values the engine supplies for every draw (lights,
// camera, time, fog, shadows, the object's matrices), with their older synonyms and array names, and
// the lookups that turn a name into its number. The tables are built once at start-up, before any
// property name is classified, and only read afterwards: the lookups take no lock.
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum
{
    kShaderVecCount = 110,
    kShaderMatCount = 19,
    kShaderTexEnvCount = 22,
    kShaderInstanceMatCount = 6
};

using BuiltinShaderVectorParam = int;
using BuiltinShaderMatrixParam = int;

// Builds the four sorted tables; a second call does nothing until the clean-up.
void InitializeBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// Case-sensitive lookups of a primary name, a synonym or an array name; on a match the number is
// written when outIndex is not null.
bool IsShaderInstanceMatrixParam(const char* name, int* outIndex);
bool IsVectorBuiltinParam(const char* name, int* outIndex);
bool IsMatrixBuiltinParam(const char* name, int* outIndex);
bool IsTexEnvBuiltinParam(const char* name, int* outIndex);

// The primary name of a number (never a synonym); "" for a number outside the table.
const char* GetShaderInstanceMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexEnvParamName(int index);

// The element count recorded at a number: the array's size at its first element, 1 elsewhere.
int GetBuiltinVectorParamArraySize(BuiltinShaderVectorParam index);
int GetBuiltinMatrixParamArraySize(BuiltinShaderMatrixParam index);
bool IsBuiltinArrayName(const char* name);

// Where a GPU program expects each per-instance matrix.
struct BuiltinShaderParamIndices
{
    struct MatrixParamData
    {
        int gpuIndex = -1;
        short rows = 0;
        short cols = 0;
        int cbKey = 0;
        bool isVectorized = false;
    };
    MatrixParamData mat[kShaderInstanceMatCount];

    // Records the values when name is a per-instance matrix (or its synonym); otherwise false.
    bool CheckMatrixParam(const char* name, int index, int rowCount, int colCount, int cbKey, bool isVectorized);
};

// The semantic's vertex channel, letter case ignored; -1 for any other name.
ShaderChannel GetShaderChannelFromName(const std::string& name);
