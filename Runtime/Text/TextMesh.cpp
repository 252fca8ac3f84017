/*
 * Keeps one component's text mesh in step with its properties. A setter that sees a change, and
 * AwakeFromLoad on an active game object, both end in ApplyToMesh, which asks the generator cache
 * for a layout and copies it, transformed, into the component's own mesh. SetupMeshRenderer fills
 * a missing material. It runs before ApplyToMesh on awakening, and again when a component is
 * added. m_Mesh and m_MeshID belong together: the pointer is followed only after the identifier
 * has led back to the same object.
 */
#include "Runtime/Text/TextMesh.h"

#include <cstring>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(TextRenderingPrivate::TextMesh, "TextMesh", "TextRenderingPrivate", 102, kClassNone,
                                 &TextRenderingPrivate::TextMesh::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TextRenderingPrivate::TextMesh)

namespace TextRenderingPrivate
{
namespace
{
void OnComponentAdded(void* receiver, int, MessageData&)
{
    // The message's data is not looked at, so the set-up runs whichever component was added. That
    // is harmless, since it keeps a living mesh and a material that is already assigned.
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}
} // namespace

void TextMesh::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register it again once they are.
    if (MessageIdentifier::kDidAddComponent.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<TextMesh>(), MessageIdentifier::kDidAddComponent,
                                                      &OnComponentAdded,
                                                      MessageIdentifier::kDidAddComponent.parameterType);
}

// Puts back only the layout numbers. Text, font, font size, style, colour and rich text keep what
// they hold, and nothing is rebuilt until the next ApplyToMesh.
void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0F;
    m_CharacterSize = 1.0F;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0F;
    m_TabSize = 4.0F;
}

TextRendering::Font* TextMesh::GetFont() const
{
    if (TextRendering::Font* font = m_Font)
        return font;
    return TextMeshGenerator::GetDefaultFont();
}

Mesh* TextMesh::CreateMeshIfNeeded()
{
    // A script may have destroyed it.
    if (m_Mesh != nullptr && Object::IDToPointer(m_MeshID) == m_Mesh)
        return m_Mesh;
    m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (m_Mesh == nullptr)
        return nullptr;
    // Stored together with the pointer, because the alive tests here and in MainThreadCleanup
    // compare the two.
    m_MeshID = m_Mesh->GetInstanceID();
    m_Mesh->Reset();
    m_Mesh->AwakeFromLoad(AwakeFromLoadMode(4));
    m_Mesh->SetHideFlags(61);
    return m_Mesh;
}

Mesh* TextMesh::GetMesh()
{
    return CreateMeshIfNeeded();
}

// Destroys the component's own mesh unless something else already has. Clearing the pointer makes
// a second call harmless.
void TextMesh::MainThreadCleanup()
{
    if (m_Mesh != nullptr && Object::IDToPointer(m_MeshID) == m_Mesh)
        DestroySingleObject(m_Mesh);
    m_Mesh = nullptr;
    Super::MainThreadCleanup();
}

// Rebuilds the component's mesh from the current properties, whether or not the game object is
// active. Character size and z offset are not part of the cache request, so changing them can
// reuse the cached layout and repeat only the transformed copy.
void TextMesh::ApplyToMesh()
{
    Mesh* mesh = CreateMeshIfNeeded();
    if (mesh == nullptr)
        return;
    TextRendering::Font* font = GetFont();
    TextMeshGenerator* entry = TextMeshGenerator::Get(
        TextToUTF16(m_Text.c_str(), m_Text.size()), font != nullptr ? &font->GetImpl() : nullptr, m_Anchor, m_Alignment,
        0.0F, m_TabSize, m_LineSpacing, m_RichText, false, m_Color, 1.0F, m_FontSize, m_FontStyle);
    // Without a layout the mesh is emptied, so the previous text does not stay on screen. The
    // rebuild still counts and the renderer still gets the mesh.
    if (entry == nullptr || entry->mesh == nullptr)
        mesh->Clear(false);
    else
    {
        // Worked example: bounds 10 wide and 4 high, anchor 4, alignment 1. The anchor offset is
        // (-5, 2) and the alignment shift is 5, so o is (0, 2). With s = 0.5 the translation is
        // (0, 1), and layout heights 0 to 4 land at 1 down to -1, centred on the object.
        Vector2f o = entry->GetAnchorOffset();
        o.x += entry->GetAlignmentShift();
        // Taken from the entry by identifier, since the pixel scale must be that of the font the
        // layout was made with. If it no longer resolves, the scale factor is 1.
        TextRendering::Font* used = PPtr<TextRendering::Font>(entry->font);
        const float s = m_CharacterSize * (used != nullptr ? used->GetImpl().m_PixelScale : 1.0F);
        Matrix4x4f translate, scale;
        translate.SetTranslate(Vector3f(o.x * s, o.y * s, m_OffsetZ));
        scale.SetScale(Vector3f(s, -s, s));
        // Scales first and then moves, which is why the anchor offset above is already multiplied
        // by s. The z offset is not, so it does not grow with the character size.
        const Matrix4x4f m = translate * scale;
        // A copy is needed because the entry's mesh is shared by equal requests and goes when the
        // cache drops the entry.
        mesh->CopyTransformed(*entry->mesh, m);
        AABB bounds;
        TransformAABB(entry->mesh->GetBounds(), m, bounds);
        mesh->SetBounds(bounds);
    }
    ++m_RebuildCount;
    // Assigned on each rebuild, because CreateMeshIfNeeded may have replaced a destroyed mesh with
    // a new one.
    if (GameObject* go = GetGameObjectPtr())
        if (MeshRenderer* renderer = go->QueryComponent<MeshRenderer>())
            renderer->SetSharedMesh(PPtr<Mesh>(mesh));
}

// Connects the mesh, and if need be the font's material, to the renderer. Does nothing while the
// game object is inactive or has no MeshRenderer.
void TextMesh::SetupMeshRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    if (renderer == nullptr)
        return;
    if (Mesh* mesh = CreateMeshIfNeeded())
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    // Only an existing first slot whose material cannot be resolved is filled, so a material
    // chosen by the user stays.
    if (renderer->GetMaterialCount() > 0 && PPtr<Material>(renderer->GetMaterial(0)).GetPtr() == nullptr)
        if (TextRendering::Font* font = GetFont())
            renderer->SetMaterial(PPtr<Material>(font->GetMaterial()), 0);
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

void TextMesh::SetText(const core::string& text)
{
    // The sizes are compared first, so memcmp stays within both strings. Texts that differ only
    // after a zero byte still count as a change, though TextToUTF16 cuts both at that byte.
    if (text.size() == m_Text.size() && std::memcmp(text.data(), m_Text.data(), text.size()) == 0)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetFont(PPtr<TextRendering::Font> font)
{
    if (font.GetInstanceID() == m_Font.GetInstanceID())
        return;
    m_Font = font;
    ApplyToMesh();
}

// A NaN never equals itself, so setting one rebuilds the mesh each time, even if the field already
// holds it.
#define TEXT_MESH_SETTER(Name, Type, field)                                                                            \
    void TextMesh::Set##Name(Type value)                                                                               \
    {                                                                                                                  \
        if (!(field != value))                                                                                         \
            return;                                                                                                    \
        field = value;                                                                                                 \
        ApplyToMesh();                                                                                                 \
    }
TEXT_MESH_SETTER(FontSize, int, m_FontSize)
TEXT_MESH_SETTER(FontStyle, int, m_FontStyle)
TEXT_MESH_SETTER(Alignment, int16_t, m_Alignment)
TEXT_MESH_SETTER(Anchor, int16_t, m_Anchor)
TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ)
TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize)
TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing)
TEXT_MESH_SETTER(TabSize, float, m_TabSize)
TEXT_MESH_SETTER(RichText, bool, m_RichText)
#undef TEXT_MESH_SETTER

void TextMesh::SetColor(ColorRGBA32 color)
{
    // The colour is one of the cache keys, so a new colour needs a layout of its own.
    if (color.r == m_Color.r && color.g == m_Color.g && color.b == m_Color.b && color.a == m_Color.a)
        return;
    m_Color = color;
    ApplyToMesh();
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remapping pass deals only with references to other objects, and the font is the only one
    // this class adds.
    if constexpr (PPtrDetail::IsRemapTransfer<TransferFunction>)
    {
        transfer.Transfer(m_Font, "m_Font");
        return;
    }
    transfer.Transfer(m_Text, "m_Text");
    // The string can end at any byte, so the stream is padded before the floats. The two 16-bit
    // fields further down fill four bytes together and need no padding; the single bool does.
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
} // namespace TextRenderingPrivate
