#pragma once
// Shader assets: the stored parsed form, the running platform's table of compiled GPU programs and
// the shaders this one borrows from. On load the runtime form is built from the parsed form and
// both the parsed form and the table are dropped; a shader that cannot be built draws with the
// built-in error shader's runtime form. Shaders found broken while drawing (on any thread) are
// queued and repaired once per frame on the main thread. Everything else runs on the main thread,
// except reading and AwakeFromLoadThreaded, which run on the loading thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

namespace Lumivex
{
class IntShader;
class Pass;
struct SerializedShader;
} // namespace Lumivex

class ShaderPropertySheet;

class Shader : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Shader, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // The shader's own name (not the stored object name).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override;
    virtual const char* GetScriptClassName() const { return m_ShaderName.c_str(); }

    // Stored form: the NamedObject part, "m_ParsedForm", the five platform-table vectors,
    // "m_Dependencies" and "m_ShaderIsBaked". Reading ends by decoding the running platform's table.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Builds the runtime form when due (a shader already built is left alone).
    void CreateAndPostLoad();
    void PostLoad();
    // The build proper; falls back to the error shader's runtime form when nothing can run.
    void CreateFromParsedForm();

    // The queries below read the runtime form, which must not be null.
    // False on the shared error form (so for the error shader itself).
    bool IsSupported() const;
    int GetActiveSubShaderIndex() const;
    // The first sub-shader whose tag holds exactly that value; -1 when none does.
    int GetSubShaderWithTagValue(int tag, int value) const;

    // The pass that casts the shadows of a sub-shader (its own first caster, else the shader-wide
    // one) and its index; null (index 0) when the sub-shader casts no shadows.
    Lumivex::Pass* GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const;
    // The shader a stored dependency name resolves to; null when the name is not a dependency.
    Shader* GetDependency(const char* name);
    // A new sheet (the caller's to delete) holding the declared default values; its contents go
    // under the given label.
    ShaderPropertySheet* CreatePropertySheet(MemLabelIdentifier label) const;

    // Entry index of the decoded program table; false (data null, size 0) when there is no table,
    // the index is out of range, or the table's header or the entry lies outside the table.
    bool GetBlobData(uint32_t index, const uint8_t*& data, uint32_t& size) const;

    // The object name (else the shader name) with characters a file name cannot hold as '-'.
    std::string GetOutputFilename() const;
    // The stored object name, else the shader name; "<unknown shader>" for null.
    static const char* GetReportName(const Shader* shader);

    void SetMaximumShaderLOD(int lod);
    int GetMaximumShaderLOD() const;
    static void SetGlobalMaximumShaderLOD(int lod);
    static int GetGlobalMaximumShaderLOD();

    // The built-in error shader (loaded on first use; null when missing) and its runtime form.
    static Shader* GetDefault();
    static void LoadDefaultShaders();
    static Shader* GetScreenClearShader();
    // Hands the screen-clear shader's passes to the device layer's clear by quad; the shader system's
    // start-up installs them, its clean-up takes them away.
    static void InstallScreenClearShaderHooks();
    static void RemoveScreenClearShaderHooks();
    static void DeleteDefaultLumivexShader();

    // Any thread: queue a shader for HandleShadersWithErrors.
    static void MarkShaderHasErrors(Shader* shader);
    static void MarkShaderStateNotSupported(Shader* shader);
    // Once per frame, main thread: trims shaders with unsupported states and puts broken ones on
    // the error shader's runtime form.
    static void HandleShadersWithErrors();

    // The index of the table for the running graphics device (0 when its platform is missing).
    static size_t GetShaderCompilerPlatformForGfxDevice(const dynamic_array<uint32_t>& platforms);
    static size_t GetShaderCompilerPlatformForRenderer(int renderer, const dynamic_array<uint32_t>& platforms);
    // Every loaded material of the shader recomputes its hashes before its next use (its shared
    // data unshared first, so holders keep theirs). Nothing for null.
    static void InvalidateStateHashesOnMaterialsWithShader(const Shader* shader);
    // The first pass of a light mode over the sub-shaders in order; null (index 0) when none.
    static Lumivex::Pass* FindLightModePass(const Lumivex::IntShader* shader, const char* passType, int& index);

    Lumivex::IntShader* GetLumivexShader() const { return m_Shader; }
    Lumivex::SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    Lumivex::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    std::vector<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    bool GetNeedsBuild() const { return m_NeedsBuild; }

protected:
    void ThreadedCleanup();

private:
    void ReadPlatformTable(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
                           const dynamic_array<uint32_t>& compressedLengths,
                           const dynamic_array<uint32_t>& decompressedLengths,
                           const dynamic_array<uint8_t>& compressedBlob);
    void FindShadowCasterPass();
    void DestroyRuntimeForm();

    Lumivex::IntShader* m_Shader = nullptr;
    Lumivex::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    TavloStr m_ShaderName;
    dynamic_array<uint8_t> m_DecompressedBlob = dynamic_array<uint8_t>(kMemDynamicArray);
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsBuild = false;
    Lumivex::SerializedShader* m_ParsedForm = nullptr;
};

// Destroys the shared error form and clears the runtime shaders' start-up state (shutdown, after
// the objects are cleaned up and before the built-in resources go).
void CleanupShaders();

extern Shader* gDefaultShader;
extern Lumivex::IntShader* gDefaultLumivexShader;

// The shader a name refers to from inside another shader: a baked shader searches only its
// dependency list (old names translated), any other asks the ScriptMapper and adds what it finds
// to the list once; a found shader still due for its build is built first. Null when none.
Shader* FindLumivexShader(const char* name, std::vector<PPtr<Shader>>& dependencies, bool isBaked);
