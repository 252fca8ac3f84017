/*
 * Keeps an ordered list of pass type and keyword combinations for each shader, and prepares them
 * by issuing a tiny draw with each. Edits, queries and loading all rely on lists that are sorted
 * and free of duplicates, and a successful edit clears the warmed-up flag so the next warm-up
 * draws again. A warm-up opens a scope that supplies the frame, one shared vertex chunk and the
 * matrices, then applies matching passes and draws that chunk. A second route ignores the
 * collections and walks the loaded shaders directly. A static object hands the collection warm-up
 * to the graphics settings.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderUtilities.h"

TAVLO_IMPLEMENT_CLASS(ShaderVariantCollection, "ShaderVariantCollection", "", 200, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

// Position, normal, colour, two texture coordinates and tangent in one stream: 60 bytes a vertex.
DefaultMeshVertexFormat gWarmupShaderVertexFormat(0x9F);

namespace
{
using Lumivex::Pass;
using VariantInfo = ShaderVariantCollection::VariantInfo;

// Must agree with the vertex format above, since the chunk is allocated, cleared and drawn on this
// basis: 3 vertices of 60 bytes make 180 bytes.
constexpr uint32_t kWarmupVertexStride = 60;
constexpr uint32_t kWarmupVertexCount = 3;

bool IsValidPassType(int passType)
{
    // One unsigned comparison covers both ends: -1 turns into 4294967295 and fails, 12 passes, and
    // 13, the value of kPassTypeCount, fails.
    return uint32_t(passType) < uint32_t(Lumivex::kPassTypeCount);
}

// The variants of a shader as stored: a "set" of variant records.
struct StoredVariantSet
{
    // A reference, so the sort and erase done after reading act directly on the owning
    // ShaderInfo's list.
    std::vector<VariantInfo>& variants;
};
} // namespace

// Wrapping the list in its own type gives it the stored type name "set" and a place to restore the
// order after reading, which a plain vector transfer would not do.
template<>
struct SerializeTraits<StoredVariantSet>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_set; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(StoredVariantSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.variants, kNoTransferFlags);
        // Lookups bisect: whatever order the file holds, the set is kept ascending and unique.
        if (transfer.IsReading())
        {
            // The sort has to come first because std::unique drops only neighbouring duplicates.
            // Unsorted entries would make lower_bound and binary_search miss variants that are
            // present.
            std::sort(data.variants.begin(), data.variants.end());
            data.variants.erase(std::unique(data.variants.begin(), data.variants.end()), data.variants.end());
        }
    }
};

// Defines the order that every sorted list and bisecting lookup here depends on; changing it is
// harmless to stored data only because lists are sorted again on reading.
bool ShaderVariantCollection::VariantInfo::operator<(const VariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    // The first differing word decides. With equal pass types, a set with word 3 = 0 and word 0 =
    // 9 sorts before one with word 3 = 1 and word 0 = 0.
    for (int word = 3; word >= 0; --word)
        if (keywords.GetWord(word) != other.keywords.GetWord(word))
            return keywords.GetWord(word) < other.keywords.GetWord(word);
    return false;
}

// Keywords are stored as text, not as raw words, so the stored form does not depend on which index
// a keyword has in this run. The text is built before the transfer when not reading, and parsed
// after it when reading.
template<class TransferFunction>
void ShaderVariantCollection::VariantInfo::Transfer(TransferFunction& transfer)
{
    TavloStr text;
    if (!transfer.IsReading())
        keywords::KeywordSetToString(keywords, text);
    transfer.Transfer(text, "keywords");
    // Pads after the variable-length text so that passType starts on an aligned position; reading
    // and writing go through the same call and so stay in step.
    transfer.Align();
    if (transfer.IsReading())
    {
        // Cleared first so that keywords from an earlier value of this record cannot remain beside
        // those parsed from the text.
        keywords.Reset();
        keywords::StringToKeywordSet(text, keywords);
    }
    transfer.Transfer(passType, "passType");
}

template<class TransferFunction>
void ShaderVariantCollection::ShaderInfo::Transfer(TransferFunction& transfer)
{
    // Going through the wrapper selects the specialised traits above, which put the list in order
    // after a read.
    StoredVariantSet set{variants};
    transfer.Transfer(set, "variants");
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // The keys are the references: remapped ones are re-entered under their new identifiers.
        ShaderMap remapped;
        for (auto& entry : m_Shaders)
        {
            // Map keys are const and fix an entry's position, so the key is copied, remapped and
            // entered in a fresh map. The variant lists hold no references and are moved across
            // without being visited.
            PPtr<Shader> key = entry.first;
            transfer.Transfer(key, "first");
            remapped.emplace(key, std::move(entry.second));
        }
        m_Shaders.swap(remapped);
    }
    else
        transfer.Transfer(m_Shaders, "m_Shaders");
    // A collection read again (over one already warmed up) lists what it read, not yet drawn.
    if (transfer.IsReading())
        m_IsWarmedUp = false;
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

ShaderKeywordSet ScriptingKeywordNamesToMask(const core::string* names, size_t count)
{
    ShaderKeywordSet set;
    for (size_t i = 0; i < count; ++i)
    {
        const core::string& name = names[i];
        const size_t first = name.find_first_not_of(" \t");
        // A name made only of blanks and tabs contributes nothing; an empty one is skipped the
        // same way.
        if (first == core::string::npos)
            continue;
        const size_t last = name.find_last_not_of(" \t");
        // For two blanks, "FOG" and one blank, first is 2 and last is 4, so substr(2, 3) yields
        // "FOG".
        const core::string trimmed = name.substr(first, last - first + 1);
        const int index = keywords::Create(trimmed.c_str());
        // A name that gets no index within the set's range is left out silently, and the remaining
        // names still count.
        if (index >= 0 && index < kMaxShaderKeywords)
            set.Enable(index);
    }
    return set;
}

bool ShaderVariantCollection::AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    // Creates the shader's entry when it has none. Such a new entry cannot stay empty, because an
    // empty list never holds the variant already and the insertion below goes ahead.
    std::vector<VariantInfo>& variants = m_Shaders[PPtr<Shader>(shader)].variants;
    VariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    // Yields the first element not less than info: either the variant itself or the place where
    // inserting keeps the list ascending. The end of the list is a valid result, hence the check
    // before dereferencing.
    const auto at = std::lower_bound(variants.begin(), variants.end(), info);
    if (at != variants.end() && *at == info)
        return false;
    variants.insert(at, info);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    // Uses find and not the index operator, so a failed removal does not add an entry for the
    // shader.
    const auto found = m_Shaders.find(PPtr<Shader>(shader));
    if (found == m_Shaders.end())
        return false;
    std::vector<VariantInfo>& variants = found->second.variants;
    VariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    const auto at = std::lower_bound(variants.begin(), variants.end(), info);
    if (at == variants.end() || !(*at == info))
        return false;
    // The shader's entry stays even when its last variant goes, so GetShaderCount still counts it;
    // warming up skips entries with an empty list.
    variants.erase(at);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    const auto found = m_Shaders.find(PPtr<Shader>(shader));
    if (found == m_Shaders.end())
        return false;
    VariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    // Bisects with operator< alone, so the answer is right only while the list is ascending.
    return std::binary_search(found->second.variants.begin(), found->second.variants.end(), info);
}

bool ShaderVariantCollection::AddVariant(Shader* shader, int passType, const core::string* names, size_t nameCount)
{
    const ShaderKeywordSet set = ScriptingKeywordNamesToMask(names, nameCount);
    return AddVariant(shader, passType, set);
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int passType, const core::string* names, size_t nameCount)
{
    const ShaderKeywordSet set = ScriptingKeywordNamesToMask(names, nameCount);
    return RemoveVariant(shader, passType, set);
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int passType, const core::string* names,
                                              size_t nameCount) const
{
    const ShaderKeywordSet set = ScriptingKeywordNamesToMask(names, nameCount);
    return ContainsVariant(shader, passType, set);
}

void ShaderVariantCollection::ClearVariants()
{
    m_Shaders.clear();
    m_IsWarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    int count = 0;
    for (const auto& entry : m_Shaders)
        count += int(entry.second.variants.size());
    return count;
}

namespace
{
// The frame, the chunk of three zeroed vertices and the full-screen matrices of a warm-up; false
// when nothing can be drawn. The frame this began is ended by the destructor.
class WarmupScope
{
public:
    explicit WarmupScope(GfxDevice& device) : m_Device(device) {}
    ~WarmupScope()
    {
        // Destroyed explicitly while the frame is still open. Left to member destruction, it would
        // go after this body, and so after EndFrame.
        m_Matrices.reset();
        if (m_BeganFrame)
            m_Device.EndFrame();
    }
    // Step by step: the frame, the device's state, the chunk, the matrices.
    bool Begin(double* startTime)
    {
        if (!m_Device.IsInsideFrame())
        {
            m_Device.BeginFrame();
            m_BeganFrame = true;
        }
        // Returning false from here on is fine for a frame begun above: the destructor ends it
        // whatever Begin returned.
        if (!m_Device.IsValidState())
            return false;
        // Taken after BeginFrame, so time spent opening the frame is not part of the reported
        // duration.
        if (startTime != nullptr)
            *startTime = GetTimeSinceStartup();
        if (m_Device.GetRenderer() == kGfxRendererNull)
            return false;
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        if (!vbo.GetChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kPrimitiveTriangleStrip, m_Chunk))
            return false;
        // All 180 bytes must be written before ReleaseChunk hands the chunk over for drawing.
        // Three identical vertices form a triangle without area, yet the draw is still issued with
        // the pass's programs.
        memset(m_Chunk.vbPtr, 0, kWarmupVertexStride * kWarmupVertexCount);
        vbo.ReleaseChunk(m_Chunk, kWarmupVertexCount, 0);
        // Created before the matrices are replaced on the next line, so it captures the caller's
        // and not the full-screen ones.
        m_Matrices = std::make_unique<DeviceMVPMatricesState>(m_Device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, m_Device);
        return true;
    }
    DynamicVBO& GetVBO() { return m_Device.GetDynamicVBO(); }
    const DynamicVBOChunkHandle& GetChunk() const { return m_Chunk; }

private:
    GfxDevice& m_Device;
    // Set only when Begin opened the frame itself; a frame the caller already had open is left
    // open.
    bool m_BeganFrame = false;
    // Filled and released once in Begin, then reused by every draw made within the scope.
    DynamicVBOChunkHandle m_Chunk;
    // Held by pointer so that it can be created late in Begin and destroyed before EndFrame; null
    // when Begin stopped early.
    std::unique_ptr<DeviceMVPMatricesState> m_Matrices;
};

// Applies the pass with the context's keywords and draws the chunk when the pass has channels; true
// when it drew.
bool DrawWarmupChunk(Shader* shader, Pass* pass, DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk,
                     ShaderPassContext& context)
{
    const Lumivex::IntShader* form = shader->GetLumivexShader();
    // State key 0 and the shader's default properties stand in for a material. The grab-pass
    // argument can be null because WarmupShadersImpl and WarmupAllShaders let only normal passes
    // through.
    const ChannelAssigns* channels = pass->ApplyPass(0, form != nullptr ? form->GetDefaultProperties() : nullptr,
                                                     context, shader, 0, nullptr, nullptr);
    if (channels == nullptr)
        return false;
    // The declaration pairs the fixed warm-up layout with the channels this vertex variant reads,
    // so it is looked up per draw; it is null when the format is unavailable.
    MeshVertexFormat* format = gWarmupShaderVertexFormat.GetVertexFormat();
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels->GetSourceMap()) : nullptr;
    vbo.DrawChunk(chunk, *channels, gWarmupShaderVertexFormat.GetChannelMask(), declaration, nullptr, 0);
    return true;
}
} // namespace

void ShaderVariantCollection::ShaderWarmupFuncImpl(Shader* shader, int, Pass* pass, const ShaderKeywordSet& keywords,
                                                   DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk,
                                                   ShaderPassContext& context)
{
    // The context is shared by successive variants, so the whole set is replaced here before the
    // pass picks its sub-programs from it.
    context.keywords = keywords;
    DrawWarmupChunk(shader, pass, vbo, chunk, context);
}

void ShaderVariantCollection::WarmupShaders()
{
    if (m_IsWarmedUp)
        return;
    // Set first: it stays set even when nothing can be drawn.
    m_IsWarmedUp = true;
    if (m_Shaders.empty() || !IsGfxDevice())
        return;
    // Must outlive the draws below, as its destructor puts an end to the matrices' state and the
    // frame.
    WarmupScope scope(GetGfxDevice());
    if (scope.Begin(nullptr))
        WarmupShadersImpl(&ShaderVariantCollection::ShaderWarmupFuncImpl, scope.GetVBO(), scope.GetChunk());
}

void ShaderVariantCollection::WarmupShadersImpl(WarmupFunc func, DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk)
{
    // A copy, so changing the keywords for each variant leaves the default pass context untouched.
    ShaderPassContext context;
    context.CopyFrom(GetDefaultPassContext());
    for (auto& entry : m_Shaders)
    {
        // These tests come before the reference is turned into a pointer, so null references and
        // empty lists cost no lookup.
        if (entry.first.GetInstanceID() == 0 || entry.second.variants.empty())
            continue;
        Shader* shader = entry.first;
        if (shader == nullptr || shader->GetLumivexShader() == nullptr)
            continue;
        const Lumivex::IntShader& form = *shader->GetLumivexShader();
        for (const VariantInfo& variant : entry.second.variants)
        {
            // AddVariant refuses such types, but records read from a file arrive without that
            // check.
            if (!IsValidPassType(variant.passType))
                continue;
            const int maximumLOD = Shader::GetGlobalMaximumShaderLOD();
            bool matched = false;
            // Takes the first sub-shader within the level-of-detail limit that has a pass of the
            // wanted type. With a limit of 200 and levels 300 and 150, the first is passed over
            // and the second searched; without a matching pass there, the search moves on.
            for (int s = 0; s < form.GetSubShaderCount() && !matched; ++s)
            {
                const Lumivex::SubShader& subShader = form.GetSubShader(s);
                if (subShader.GetLOD() > maximumLOD || subShader.GetValidPassCount() == 0)
                    continue;
                for (int p = 0; p < subShader.GetValidPassCount(); ++p)
                {
                    Pass* pass = subShader.GetPass(p);
                    if (pass->GetLightMode() != variant.passType)
                        continue;
                    // Only the first pass of that type is looked at, drawn or not.
                    if (pass->GetType() == Lumivex::kPassTypeNormal)
                        func(shader, s, pass, variant.keywords, vbo, chunk, context);
                    matched = true;
                    break;
                }
            }
        }
    }
}

ShaderVariantCollection* CreateShaderVariantCollection()
{
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (collection == nullptr)
        return nullptr;
    // Produce has given it its identifier.
    collection->Reset();
    collection->AwakeFromLoad(AwakeFromLoadMode(4));
    collection->SetHideFlags(61);
    return collection;
}

namespace
{
// The graphics settings warm up their preloaded collections at start-up through this.
void WarmupPreloadedCollection(Object& object)
{
    // Objects of another type give null from the cast and are ignored.
    if (ShaderVariantCollection* collection = dynamic_pptr_cast<ShaderVariantCollection>(&object))
        collection->WarmupShaders();
}

// Its constructor runs during static initialisation, so the function is registered without any
// explicit call, and the setter must not depend on other globals being constructed by then.
struct PreloadedCollectionWarmupInstaller
{
    PreloadedCollectionWarmupInstaller() { GraphicsSettings::SetCollectionWarmupFunction(&WarmupPreloadedCollection); }
};
PreloadedCollectionWarmupInstaller s_PreloadedCollectionWarmupInstaller;
} // namespace

void WarmupAllShaders()
{
    if (!IsGfxDevice())
        return;
    WarmupScope scope(GetGfxDevice());
    double start = 0;
    if (!scope.Begin(&start))
        return;
    // Sub-shaders can share passes, through fallbacks and borrowed passes, so each pass is handled
    // once across all shaders.
    std::set<const Pass*> seenPasses;
    std::set<const Lumivex::Program*> seenPrograms;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Shader>(), shaders, false);
    int shaderCount = 0;
    int combinations = 0;
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        const Lumivex::IntShader* form = shader->GetLumivexShader();
        if (form == nullptr)
            continue;
        ShaderPassContext context;
        context.CopyFrom(GetDefaultPassContext());
        for (int s = 0; s < form->GetSubShaderCount(); ++s)
        {
            const Lumivex::SubShader& subShader = form->GetSubShader(s);
            for (int p = 0; p < subShader.GetValidPassCount(); ++p)
            {
                Pass* pass = subShader.GetPass(p);
                // The type test comes first, so only normal passes enter the set; insert reports
                // false in second for a pass met before.
                if (pass->GetType() != Lumivex::kPassTypeNormal || !seenPasses.insert(pass).second)
                    continue;
                const Lumivex::Program* vertex = pass->GetProgram(1);
                const Lumivex::Program* fragment = pass->GetProgram(2);
                const Lumivex::Program* program = nullptr;
                // The stage with more sub-programs supplies the keyword sets to draw with, as the
                // fewer sets of the other would leave some undrawn. With 12 vertex and 8 fragment
                // sub-programs the vertex stage is used; with 8 and 8, the fragment stage.
                if (vertex != nullptr && fragment != nullptr)
                    program = vertex->GetSubProgramCount() > fragment->GetSubProgramCount() ? vertex : fragment;
                else
                    program = vertex != nullptr ? vertex : fragment;
                // A pass with neither stage has no keyword sets to walk and counts as one
                // combination without a draw.
                if (program == nullptr)
                {
                    ++combinations;
                    continue;
                }
                // A program already walked through another pass is not walked again, and this pass
                // is skipped with it.
                if (!seenPrograms.insert(program).second)
                    continue;
                for (int i = 0; i < program->GetSubProgramCount(); ++i)
                {
                    // ApplyPass then finds the sub-programs of every stage for this set, so the
                    // other stage is prepared alongside.
                    context.keywords = program->GetSubProgram(i)->GetKeywords();
                    if (DrawWarmupChunk(shader, pass, scope.GetVBO(), scope.GetChunk(), context))
                        ++combinations;
                }
            }
        }
        // Counts shaders that have a runtime form, including those whose passes were all handled
        // earlier.
        ++shaderCount;
    }
    printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations,
                   GetTimeSinceStartup() - start);
}

// A shader's variant list is also read and written on its own (tools and tests).
template void ShaderVariantCollection::ShaderInfo::Transfer(StreamedBinaryWrite<false>&);
// The template's body is visible only in this source file, so a transfer type used from another
// one needs an explicit instantiation here, or linking fails.
template void ShaderVariantCollection::ShaderInfo::Transfer(StreamedBinaryRead<false>&);
template void ShaderVariantCollection::ShaderInfo::Transfer(SafeBinaryRead&);
template void ShaderVariantCollection::ShaderInfo::Transfer(GenerateTypeTreeTransfer&);
