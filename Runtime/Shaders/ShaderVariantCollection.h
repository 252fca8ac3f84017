#pragma once
// ShaderVariantCollection: per shader, the program variants (a pass type and a keyword set) to
// prepare before the game needs them. Warming up draws a triangle of three zeroed vertices with each
// listed variant once, and not again until the collection changes. Main thread.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
class DynamicVBO;
struct DynamicVBOChunkHandle;
struct ShaderPassContext;
namespace Lumivex
{
class Pass;
}

class ShaderVariantCollection : public NamedObject
{
    TAVLO_DECLARE_OBJECT(ShaderVariantCollection, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;

        // By pass type, then by keyword words from the highest-numbered word down.
        bool operator<(const VariantInfo& other) const;
        bool operator==(const VariantInfo& other) const
        {
            return passType == other.passType && keywords == other.keywords;
        }
        static const char* GetTypeString() { return "VariantInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct ShaderInfo
    {
        // Ascending, without duplicates.
        std::vector<VariantInfo> variants;
        static const char* GetTypeString() { return "ShaderInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    using ShaderMap = std::map<PPtr<Shader>, ShaderInfo>;

    // The per-variant draw: shader, sub-shader index, pass, keywords, vertex buffer, chunk, context.
    using WarmupFunc = void (*)(Shader*, int, Lumivex::Pass*, const ShaderKeywordSet&, DynamicVBO&,
                                const DynamicVBOChunkHandle&, ShaderPassContext&);

    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // Stored form: the NamedObject part, then "m_Shaders".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // False for a null shader or a pass type outside 0-12; Add is true when the variant was new,
    // Remove when one was removed. The name forms register the names as keywords first.
    bool AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool AddVariant(Shader* shader, int passType, const core::string* names, size_t nameCount);
    bool RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(Shader* shader, int passType, const core::string* names, size_t nameCount);
    bool ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const;
    bool ContainsVariant(Shader* shader, int passType, const core::string* names, size_t nameCount) const;
    void ClearVariants();

    int GetShaderCount() const { return int(m_Shaders.size()); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_IsWarmedUp; }
    const ShaderMap& GetShaders() const { return m_Shaders; }

    // Draws every listed variant once; nothing until the collection changes again.
    void WarmupShaders();
    void WarmupShadersImpl(WarmupFunc func, DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk);
    static void ShaderWarmupFuncImpl(Shader* shader, int subShaderIndex, Lumivex::Pass* pass,
                                     const ShaderKeywordSet& keywords, DynamicVBO& vbo,
                                     const DynamicVBOChunkHandle& chunk, ShaderPassContext& context);

protected:
    void ThreadedCleanup() {}

private:
    ShaderMap m_Shaders;
    bool m_IsWarmedUp = false;
};

// Trims blanks and tabs from each name and registers what is left as a keyword.
ShaderKeywordSet ScriptingKeywordNamesToMask(const core::string* names, size_t count);
// A collection made from code: registered, reset, awoken, hide flags 61.
ShaderVariantCollection* CreateShaderVariantCollection();
// Draws every keyword variant of every pass of every loaded shader and prints the count and time.
void WarmupAllShaders();
