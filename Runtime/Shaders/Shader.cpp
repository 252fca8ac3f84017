/*
 * Carries a shader from its stored form to the runtime form used for drawing, and manages that
 * form until it is destroyed. Transfer reads the parsed form and unpacks one platform's program
 * table; AwakeFromLoad then builds the runtime form, after which the parsed form and the table are
 * freed. A shader that cannot be built, or is found broken while drawing, borrows one shared
 * default form, recognised by comparing pointers with gDefaultLumivexShader. Broken shaders are
 * reported through two locked queues, which HandleShadersWithErrors empties.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Shaders/GlobalShaderState.h"

#include <cstring>

#include "Runtime/Bindings/ScriptingShaderState.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderUtilities.h"

TAVLO_IMPLEMENT_CLASS(Shader, "Shader", "", 48, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Shader)

using Lumivex::IntShader;
using Lumivex::SerializedShader;

Shader* gDefaultShader = nullptr;
// The shared fallback form. Shaders point at it without owning it, so code that destroys a
// shader's form must compare with this pointer first; DeleteDefaultLumivexShader frees it.
Lumivex::IntShader* gDefaultLumivexShader = nullptr;

namespace
{
// Cached by GetScreenClearShader and reset when that shader object is cleaned up.
Shader* s_ClearShader = nullptr;

// The queues of shaders found broken while drawing; any thread appends, the main thread drains.
struct ShaderErrorQueues
{
    Mutex mutex;
    dynamic_array<PPtr<Shader>> withErrors = dynamic_array<PPtr<Shader>>(kMemShader);
    dynamic_array<PPtr<Shader>> withUnsupportedStates = dynamic_array<PPtr<Shader>>(kMemShader);
};

ShaderErrorQueues& ErrorQueues()
{
    // Being local to the function, the queues are constructed on first use, whichever thread or
    // start-up step gets here first.
    static ShaderErrorQueues s_Queues;
    return s_Queues;
}

void StaticInitializeShader(void*)
{
}

// Shutdown frees whatever is still queued.
void StaticDestroyShader(void*)
{
    ShaderErrorQueues& queues = ErrorQueues();
    AutoLock lock(queues.mutex);
    queues.withErrors.clear_dealloc();
    queues.withUnsupportedStates.clear_dealloc();
}

RegisterRuntimeInitializeAndCleanup s_ShaderRegistration(StaticInitializeShader, StaticDestroyShader, 0);

void ClearScriptingChannelsOf(const Shader& shader)
{
    // Drops the channel pointer remembered for scripting if it was set for this shader. Callers do
    // this before destroying the runtime form, so that the pointer is not used after the form is
    // gone.
    if (s_ScriptingCurrentShader == shader.GetInstanceID())
        s_ScriptingCurrentChannels = nullptr;
}

// The shader compiler platform whose programs each renderer (by number) runs; -1: the first table
// is taken. Renderers without a name, and any past the table, take 19.
constexpr int kCompilerPlatformOfRenderer[] = {19, 1,  4,  19, -1, 19, 19, 19, 5,  19, 19,
                                               9,  10, 11, 12, 13, 14, 15, 4,  16, 17, 18};

int CompilerPlatformOfRenderer(int renderer)
{
    // For example, renderer 11 gives 9, renderer 4 gives -1, and renderer 22, one past the last
    // entry, gives 19.
    const int count = int(sizeof(kCompilerPlatformOfRenderer) / sizeof(kCompilerPlatformOfRenderer[0]));
    return renderer >= 0 && renderer < count ? kCompilerPlatformOfRenderer[renderer] : 19;
}

uint32_t ReadTableWord(const uint8_t* at)
{
    // Copied byte by byte because a table position need not be aligned for a 32-bit read.
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}
} // namespace

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The shared form must exist before it is borrowed on the next line, so the first shader made
    // starts the shader system.
    if (gDefaultLumivexShader == nullptr)
        ::InitLumivex();
    m_Shader = gDefaultLumivexShader;
    m_ParsedForm = TAVLO_NEW(SerializedShader, kMemShader)();
    // Away from the main thread this step is left out; AwakeFromLoad runs PostLoad later, after
    // the build.
    if (mode != kCreateObjectFromNonMainThread)
        PostLoad();
}

Shader::~Shader()
{
    ThreadedCleanup();
}

void Shader::ThreadedCleanup()
{
    // The global pointers are cleared first, so that the next GetDefault or GetScreenClearShader
    // loads the resource again instead of returning a destroyed object.
    if (gDefaultShader == this)
        gDefaultShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    // An object deleted without the main-thread clean-up still owns its forms.
    DestroyRuntimeForm();
    if (m_ParsedForm != nullptr)
    {
        TAVLO_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
}

void Shader::DestroyRuntimeForm()
{
    // The shared form is let go but not deleted, as other shaders may still use it. The shadow
    // caster pass points into the form, so it is cleared along with it.
    if (m_Shader != nullptr && m_Shader != gDefaultLumivexShader)
        TAVLO_DELETE(m_Shader, kMemShader);
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::MainThreadCleanup()
{
    // This has to come before the form is destroyed. The pointers are null afterwards, so the
    // later ThreadedCleanup from the destructor finds nothing left to free.
    ClearScriptingChannelsOf(*this);
    DestroyRuntimeForm();
    if (m_ParsedForm != nullptr)
    {
        TAVLO_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
    // Materials may have cached passes of the form just destroyed, so all of their caches are
    // reset.
    Material::ResetAllMaterialsCachedPasses();
    NamedObject::MainThreadCleanup();
}

void Shader::SetName(const char* name)
{
    m_ShaderName = name;
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A transfer that only remaps object references needs the dependency list alone, so it neither
    // creates a parsed form nor touches the program data.
    if constexpr (PPtrDetail::IsRemapTransfer<TransferFunction>)
    {
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        return;
    }
    else
    {
        // A shader read again (or written) after its build has no parsed form left: it reads into,
        // or writes, an empty one.
        if (m_ParsedForm == nullptr)
            m_ParsedForm = TAVLO_NEW(SerializedShader, kMemShader)();
        // The order of the transfers from here on is the stored layout. Moving, adding or dropping
        // one changes what a streamed reader takes from existing data.
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

        // Only the running platform's table is kept; the writer therefore stores five empty vectors.
        dynamic_array<uint32_t> platforms(kMemTempAlloc);
        // The first four arrays run in parallel: entry i of each describes the table of
        // platforms[i], and offsets[i] is its start within compressedBlob.
        dynamic_array<uint32_t> offsets(kMemTempAlloc);
        dynamic_array<uint32_t> compressedLengths(kMemTempAlloc);
        dynamic_array<uint32_t> decompressedLengths(kMemTempAlloc);
        dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
        transfer.Transfer(platforms, "platforms");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Transfer(compressedBlob, "compressedBlob");
        if (transfer.IsReading())
            ReadPlatformTable(platforms, offsets, compressedLengths, decompressedLengths, compressedBlob);

        transfer.Transfer(m_Dependencies, "m_Dependencies");
        // A written shader is a built asset: its dependency list is final.
        bool isBaked = transfer.IsWriting() ? true : m_ShaderIsBaked;
        transfer.Transfer(isBaked, "m_ShaderIsBaked");
        // The member changes only when the stored data has the flag; data without it keeps the
        // value the shader already had.
        if (transfer.IsReading() && Lumivex::FieldWasRead(transfer))
            m_ShaderIsBaked = isBaked;
        transfer.Align();
    }
}

void Shader::ReadPlatformTable(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
                               const dynamic_array<uint32_t>& compressedLengths,
                               const dynamic_array<uint32_t>& decompressedLengths,
                               const dynamic_array<uint8_t>& compressedBlob)
{
    // With no platforms stored, the table held so far is left as it is.
    if (platforms.empty())
        return;
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    const size_t table = GetShaderCompilerPlatformForGfxDevice(platforms);
    if (table < decompressedLengths.size() && table < compressedLengths.size() && table < offsets.size())
    {
        // Widened to 64 bits so that offset plus length, each up to 32 bits, cannot wrap and pass
        // the range check. With 10 compressed bytes, the output may be at most 10 * 256 + 64 =
        // 2624 bytes.
        const uint64_t compressed = compressedLengths[table];
        const uint64_t offset = offsets[table];
        const uint64_t decompressed = decompressedLengths[table];
        // The compressed range must lie inside the blob, and the stated output must be one that
        // many input bytes can produce (an LZ4 block expands at most about 255 times), so that a
        // few stored bytes cannot make us allocate gigabytes.
        const bool rangeFits = compressed != 0 && decompressed != 0 && offset + compressed <= compressedBlob.size() &&
                               decompressed <= compressed * 256 + 64;
        m_DecompressedBlob.clear_dealloc();
        if (rangeFits && decompressor != nullptr)
        {
            m_DecompressedBlob.resize_uninitialized(size_t(decompressed), kExactResize);
            size_t sourceSize = size_t(compressed);
            // Passed in as the room available and compared afterwards with the stated size, so a
            // decode that ends short is dropped too.
            size_t destinationSize = size_t(decompressed);
            const bool decoded = decompressor->DecompressMemory(compressedBlob.data() + offset, sourceSize,
                                                                m_DecompressedBlob.data(), destinationSize);
            // A partial or failed decode leaves no table rather than one with garbage in it.
            if (!decoded || destinationSize != decompressed)
                m_DecompressedBlob.clear_dealloc();
        }
    }
    if (decompressor != nullptr)
        TAVLO_DELETE(decompressor, kMemTempAlloc);
}

// Returns a position in platforms, not a platform number. With platforms 4, 9 and 15, renderer 11
// wants platform 9 and gets 1. A missing platform logs an error and falls back to position 0, so
// callers cannot tell that case from a real match at 0.
size_t Shader::GetShaderCompilerPlatformForRenderer(int renderer, const dynamic_array<uint32_t>& platforms)
{
    const int platform = CompilerPlatformOfRenderer(renderer);
    if (platform < 0)
        return 0;
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == uint32_t(platform))
            return i;
    ErrorString(
        Format("Desired shader compiler platform %u is not available in shader blob", unsigned(platform)).c_str());
    return 0;
}

size_t Shader::GetShaderCompilerPlatformForGfxDevice(const dynamic_array<uint32_t>& platforms)
{
    // Without a device (tools, tests) the programs are never created: the first table will do.
    const int renderer = IsGfxDevice() ? int(GetRealGfxDevice().GetRenderer()) : int(kGfxRendererNull);
    return GetShaderCompilerPlatformForRenderer(renderer, platforms);
}

// The table starts with a 32-bit entry count, followed by an offset and a length for each entry,
// with offsets counted from the start of the table. In a table of 2 entries the header takes 4 + 8
// * 2 = 20 bytes, and entry 1 has its offset at byte 12 and its length at byte 16. On failure data
// is null and size is 0. The pointer returned leads into m_DecompressedBlob and is valid only
// until that is freed, which the build does at its end.
bool Shader::GetBlobData(uint32_t index, const uint8_t*& data, uint32_t& size) const
{
    data = nullptr;
    size = 0;
    const size_t tableSize = m_DecompressedBlob.size();
    if (tableSize < 4)
        return false;
    const uint8_t* table = m_DecompressedBlob.data();
    const uint64_t count = ReadTableWord(table);
    // The header and the entry are checked against the table's real size, never the stored count.
    if (index >= count || 4 + 8 * count > tableSize)
        return false;
    const uint64_t offset = ReadTableWord(table + 4 + 8 * size_t(index));
    const uint64_t length = ReadTableWord(table + 8 + 8 * size_t(index));
    if (offset + length > tableSize)
        return false;
    data = table + offset;
    size = uint32_t(length);
    return true;
}

void Shader::AwakeFromLoadThreaded()
{
    NamedObject::AwakeFromLoadThreaded();
    // A freshly made shader still borrows the shared form. Letting go of it and setting the flag
    // makes CreateAndPostLoad build a form of its own; without the flag, a shader using the shared
    // form would count as already built.
    if (m_Shader == gDefaultLumivexShader)
    {
        m_Shader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsBuild = true;
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    CreateAndPostLoad();
}

void Shader::CreateAndPostLoad()
{
    // A shader that fell back to the shared form also stops here, as its flag is clear and its
    // form is not null, so a failed build is not tried again on each call.
    if (!m_NeedsBuild && m_Shader != nullptr)
        return;
    CreateFromParsedForm();
    PostLoad();
}

void Shader::FindShadowCasterPass()
{
    // The search covers all sub-shaders and gives the fallback that GetShadowCasterPassToUse hands
    // out.
    m_ShadowCasterPass = FindLightModePass(m_Shader, "SHADOWCASTER", m_ShadowCasterPassIndex);
}

void Shader::PostLoad()
{
    if (m_Shader == nullptr)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        return;
    }
    IntShader::PostLoad(this, *m_Shader);
    FindShadowCasterPass();
}

void Shader::CreateFromParsedForm()
{
    // Cleared before the build, so that a failure counts as done.
    m_NeedsBuild = false;
    // A form left from an earlier build belongs to this shader and goes first. The shared form is
    // merely replaced below.
    if (m_Shader != gDefaultLumivexShader)
    {
        ClearScriptingChannelsOf(*this);
        DestroyRuntimeForm();
    }
    if (m_ParsedForm == nullptr)
        m_ParsedForm = TAVLO_NEW(SerializedShader, kMemShader)();
    // An unnamed parsed form leaves the earlier name in place, which the warning below can then
    // still print.
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    // This must run before the parsed form and the program table are freed. Once they are,
    // GetBlobData fails for every index, so anything needed from the table has to be fetched
    // during this call.
    m_Shader = Lumivex::ShaderFromSerializedShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
    TAVLO_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_DecompressedBlob.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_Shader != nullptr)
        return;
    printf_console("WARNING: Shader ");
    printf_console("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
    // Borrowed, not owned. CreateAndPostLoad runs PostLoad next, which finds the shadow caster
    // pass in the shared form.
    m_Shader = gDefaultLumivexShader;
}

bool Shader::IsSupported() const
{
    // A shader counts as unsupported while it borrows the shared form, whether its build failed or
    // it was found broken later.
    return m_Shader != gDefaultLumivexShader;
}

int Shader::GetActiveSubShaderIndex() const
{
    // Needs a runtime form, as do the other getters here that use m_Shader directly.
    return m_Shader->GetActiveSubShaderIndex();
}

// Both arguments are identifiers from the tag registry, not text. The first sub-shader holding the
// pair wins, and -1 means that none does.
int Shader::GetSubShaderWithTagValue(int tag, int value) const
{
    for (int i = 0; i < m_Shader->GetSubShaderCount(); ++i)
    {
        const auto& tags = m_Shader->GetSubShader(i).GetTags().tags;
        const auto found = tags.find(tag);
        if (found != tags.end() && found->second == value)
            return i;
    }
    return -1;
}

ShaderPropertySheet* Shader::CreatePropertySheet(MemLabelIdentifier label) const
{
    return m_Shader->CreatePropertySheet(label);
}

// A sub-shader that casts no shadows gives null and index 0. Otherwise its own shadow caster pass
// comes first, and the one found for the whole shader is used only if it has none. The index
// counts passes within the sub-shader that holds the pass, which in the fallback case may differ
// from subShaderIndex.
Lumivex::Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    const Lumivex::SubShader& subShader = m_Shader->GetSubShader(subShaderIndex);
    if (!subShader.GetCastsShadows())
        return nullptr;
    const int own = subShader.GetShadowCasterPassIndex();
    if (own >= 0)
    {
        passIndex = own;
        return subShader.GetPass(own);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

Shader* Shader::GetDependency(const char* name)
{
    if (m_Shader == nullptr || name == nullptr)
        return nullptr;
    // An entry with an empty target is passed over, so a later entry of the same name can still
    // match.
    for (const auto& [from, to] : m_Shader->GetDependencies())
        if (from == name && !to.empty())
            return FindLumivexShader(to.c_str(), m_Dependencies, m_ShaderIsBaked);
    return nullptr;
}

std::string Shader::GetOutputFilename() const
{
    std::string name = m_Name.empty() ? std::string(GetName()) : std::string(m_Name.c_str());
    // Each refused character becomes one dash, so the length stays the same, but two different
    // names can end up equal.
    for (char& c : name)
        if (!IsValidFileNameSymbol(c))
            c = '-';
    return name;
}

const char* Shader::GetReportName(const Shader* shader)
{
    if (shader == nullptr)
        return "<unknown shader>";
    // The text belongs to the shader, so the caller must not keep the pointer after the shader is
    // renamed or destroyed.
    return !shader->m_Name.empty() ? shader->m_Name.c_str() : shader->GetName();
}

void Shader::SetMaximumShaderLOD(int lod)
{
    // An unchanged limit is skipped, which saves the work of applying it again.
    if (m_Shader != nullptr && lod != m_Shader->GetMaximumShaderLOD())
        IntShader::SetMaximumShaderLOD(this, *m_Shader, lod);
}

int Shader::GetMaximumShaderLOD() const
{
    return m_Shader->GetMaximumShaderLOD();
}

void Shader::SetGlobalMaximumShaderLOD(int lod)
{
    if (lod == Lumivex::g_GlobalMaximumShaderLOD)
        return;
    // Stored before the loop, so that the new limit is already in place when PostLoad runs on each
    // form.
    Lumivex::g_GlobalMaximumShaderLOD = lod;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        // Shaders without a runtime form are skipped.
        if (shader->m_Shader != nullptr)
            IntShader::PostLoad(nullptr, *shader->m_Shader);
    }
}

int Shader::GetGlobalMaximumShaderLOD()
{
    return Lumivex::g_GlobalMaximumShaderLOD;
}

Shader* Shader::GetDefault()
{
    // Only success is cached. If the resource manager or the shader is not there yet, the pointer
    // stays null and the next call tries again.
    if (gDefaultShader != nullptr)
        return gDefaultShader;
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    gDefaultShader = resources != nullptr ? resources->GetResource<Shader>("Internal-ErrorShader.shader") : nullptr;
    // From here on the fallback is the error shader's own form. Its owner then no longer deletes
    // it, since DestroyRuntimeForm sees the shared pointer.
    if (gDefaultShader != nullptr)
        gDefaultLumivexShader = gDefaultShader->m_Shader;
    return gDefaultShader;
}

void Shader::LoadDefaultShaders()
{
    if (gDefaultShader == nullptr)
        GetDefault();
}

Shader* Shader::GetScreenClearShader()
{
    if (s_ClearShader == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        if (resources != nullptr)
            s_ClearShader = resources->GetResource<Shader>("Internal-Clear.shader");
    }
    return s_ClearShader;
}

namespace
{
// The pass count of the screen-clear shader's active sub-shader; 0 without a shader or runtime form.
int ScreenClearShaderPassCount()
{
    Shader* shader = Shader::GetScreenClearShader();
    IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    // The form is checked apart from the shader, because a loaded shader may have none, for
    // instance after DeleteDefaultLumivexShader.
    if (form == nullptr)
        return 0;
    const int active = form->GetActiveSubShaderIndex();
    if (active < 0 || active >= form->GetSubShaderCount())
        return 0;
    return form->GetSubShader(active).GetValidPassCount();
}

// Applies the pass of the screen-clear shader's active sub-shader with the shader's default values:
// its programs and its blend, depth, raster and stencil states decide what the quad writes. The
// vertex program's channel binding, or null (no shader, no such pass, or a pass without one).
const ChannelAssigns* ApplyScreenClearShaderPass(int pass, ShaderPassContext& context)
{
    Shader* shader = Shader::GetScreenClearShader();
    IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (form == nullptr)
        return nullptr;
    const int active = form->GetActiveSubShaderIndex();
    if (active < 0 || active >= form->GetSubShaderCount())
        return nullptr;
    const Lumivex::SubShader& subShader = form->GetSubShader(active);
    // Valid passes run from 0 to GetValidPassCount() - 1, the same count that
    // ScreenClearShaderPassCount reports, so a caller looping up to that count stays in range.
    if (pass < 0 || pass >= subShader.GetValidPassCount())
        return nullptr;
    return subShader.GetPass(pass)->ApplyPass(0, form->GetDefaultProperties(), context, shader, pass, nullptr,
                                              nullptr);
}
} // namespace

void Shader::InstallScreenClearShaderHooks()
{
    // The screen-clear code reaches the shader through these two function pointers. Both look the
    // shader up when called, so installing the hooks does not load it.
    ScreenClearShaderHooks hooks;
    hooks.passCount = &ScreenClearShaderPassCount;
    hooks.applyPass = &ApplyScreenClearShaderPass;
    SetScreenClearShaderHooks(hooks);
}

void Shader::RemoveScreenClearShaderHooks()
{
    // Replaces both hooks with the default, empty set.
    SetScreenClearShaderHooks(ScreenClearShaderHooks());
}

void Shader::DeleteDefaultLumivexShader()
{
    IntShader* form = gDefaultLumivexShader;
    // The global is cleared first, so nothing can borrow the form while it is being withdrawn.
    gDefaultLumivexShader = nullptr;
    if (form == nullptr)
        return;
    // Every shader still on the shared form lets go of it, not only the error shader: one destroyed
    // later would otherwise take the freed form for its own and destroy it again.
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (shader->m_Shader == form)
        {
            shader->m_Shader = nullptr;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
    }
    // Covers the error shader separately, in case the search above did not return it.
    if (gDefaultShader != nullptr && gDefaultShader->m_Shader == form)
        gDefaultShader->m_Shader = nullptr;
    TAVLO_DELETE(form, kMemShader);
}

void CleanupShaders()
{
    // The shared form is withdrawn from the shaders before the rest of the shader system is taken
    // down.
    Shader::DeleteDefaultLumivexShader();
    ::CleanupLumivex();
}

void Shader::MarkShaderHasErrors(Shader* shader)
{
    ShaderErrorQueues& queues = ErrorQueues();
    AutoLock lock(queues.mutex);
    // A shader may be queued more than once. The first entry puts it on the shared form, and later
    // ones are then skipped.
    queues.withErrors.push_back(PPtr<Shader>(shader));
}

void Shader::MarkShaderStateNotSupported(Shader* shader)
{
    ShaderErrorQueues& queues = ErrorQueues();
    AutoLock lock(queues.mutex);
    queues.withUnsupportedStates.push_back(PPtr<Shader>(shader));
}

void Shader::HandleShadersWithErrors()
{
    ShaderErrorQueues& queues = ErrorQueues();
    // Held throughout: no other thread may queue (or draw through a queue) while forms go away.
    AutoLock lock(queues.mutex);
    // Leaving early spares the reset of all material caches when nothing is queued.
    if (queues.withErrors.empty() && queues.withUnsupportedStates.empty())
        return;
    // This queue is handled first because it can add to the other: a shader with two sub-shaders
    // that loses both is moved on to withErrors and replaced in the loop below. It is pushed
    // directly, as MarkShaderHasErrors would lock the mutex already held here.
    for (const PPtr<Shader>& entry : queues.withUnsupportedStates)
    {
        if (entry.IsNull())
            continue;
        Shader* shader = entry.GetPtr();
        if (shader == nullptr || shader->m_Shader == gDefaultLumivexShader || shader->m_Shader == nullptr)
            continue;
        IntShader::RemoveUnsupportedSubShaders(*shader->m_Shader);
        // The pass found earlier may have gone with a removed sub-shader, so it is looked up
        // again. If there was none before, removing sub-shaders cannot bring one.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShadowCasterPass();
        if (shader->m_Shader->GetSubShaderCount() == 0)
            queues.withErrors.push_back(entry);
    }
    queues.withUnsupportedStates.clear_dealloc();
    for (const PPtr<Shader>& entry : queues.withErrors)
    {
        if (entry.IsNull())
            continue;
        Shader* shader = entry.GetPtr();
        if (shader == nullptr || shader->m_Shader == gDefaultLumivexShader)
            continue;
        ClearScriptingChannelsOf(*shader);
        shader->DestroyRuntimeForm();
        // Only the pointer is replaced. The shadow caster pass stays null from DestroyRuntimeForm,
        // so a shader replaced here has no fallback shadow pass.
        shader->m_Shader = gDefaultLumivexShader;
    }
    queues.withErrors.clear_dealloc();
    // Runs after both loops, once the forms have their final state, so that materials do not go on
    // using passes of removed sub-shaders or destroyed forms.
    Material::ResetAllMaterialsCachedPasses();
}

void Shader::InvalidateStateHashesOnMaterialsWithShader(const Shader* shader)
{
    if (shader == nullptr)
        return;
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials, false);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        // Compares identifiers, so the material's shader need not be resolved to an object.
        if (material.GetShaderPPtr() == shader->GetInstanceID())
            material.MarkHashesDirty();
    }
}

// Returns the first match, going by sub-shader and then by pass. The index is the position within
// its sub-shader: a match in pass 2 of sub-shader 1 gives 2, without saying which sub-shader it
// was. Index 0 also accompanies a null result, so callers must test the pointer.
Lumivex::Pass* Shader::FindLightModePass(const IntShader* shader, const char* passType, int& index)
{
    index = 0;
    if (shader == nullptr)
        return nullptr;
    for (int s = 0; s < shader->GetSubShaderCount(); ++s)
    {
        const Lumivex::SubShader& subShader = shader->GetSubShader(s);
        for (int p = 0; p < subShader.GetValidPassCount(); ++p)
            if (IntShader::PassHasLightMode(*subShader.GetPass(p), passType))
            {
                index = p;
                return subShader.GetPass(p);
            }
    }
    return nullptr;
}
