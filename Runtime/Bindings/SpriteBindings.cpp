// Internal calls of TavloEngine.Sprite, TavloEngine.SpriteRenderer and
// TavloEngine.Sprites.DataUtility: sprites made by scripts with their rectangle checked against the
// texture, the packing-dependent accessors, the shared geometry as script arrays and the guard on
// overriding it.
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Serves script calls on sprites, sprite renderers and the sprite data helper. A call first goes
// through Self, which finds the native object of the class it needs or raises, then reads or
// changes that object; results that are structs are written through an out pointer, while object
// references go back as managed wrappers. Creation checks the rectangle and scale before any
// sprite exists. The packing accessors all decode one settings word, and the geometry accessors
// copy from the render data shared by the sprite. Two tables matched by index carry the calls to
// registration.
constexpr uint32_t kSpritePackedBit = 1u << 0;
// Has a meaning only together with the packed bit: packed with this bit clear is tight packing,
// which the rectangle accessors refuse.
constexpr uint32_t kSpriteRectanglePackingBit = 1u << 1;

// A managed class may stand for another native class, so the class is tested.
template<class T>
T& Self(MonoObject* self)
{
    // The cast gives null both for a wrapper with no native object and for one whose object is of
    // another class, so the two cases raise the same exception. The dereference at the end relies
    // on that raise leaving the function.
    T* native = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}

// Turns a stored instance ID into a wrapper. ID 0 stands for no object and becomes a managed null
// without a lookup.
MonoObject* WrapperOf(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// ---- Sprite

// The rectangle must lie inside the texture's data; equality with the edges passes. A negative
// origin or size would reach the sprite's initialisation as a rectangle outside the pixels.
MonoObject* Sprite_CUSTOM_INTERNAL_CALL_Create(MonoObject* textureWrapper, const Rectf* rect, const Vector2f* pivot,
                                               float pixelsPerUnit, uint32_t extrude, int meshType,
                                               const Vector4f* border)
{
    // A missing texture, or a wrapper of some other texture class, gives null back without an
    // exception, and this is decided before the rectangle is looked at.
    Texture2D* texture = dynamic_pptr_cast<Texture2D>(Scripting::GetCachedPtrFromScriptingWrapper(textureWrapper));
    if (texture == nullptr)
        return nullptr;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    // Written as a negated chain of >= so that a NaN in the rectangle fails too; a plain test for
    // < 0 would let it through. On a 256x128 texture the rectangle (192, 0, 64, 128) passes, as
    // 192 + 64 = 256 is not greater than 256, while x = 193 gives 257 and raises.
    if (!(rect->x >= 0.0F && rect->y >= 0.0F && rect->width >= 0.0F && rect->height >= 0.0F) ||
        rect->x + rect->width > float(width) || rect->y + rect->height > float(height))
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x,
                                          rect->y, rect->width, rect->height, width, height);
    // The negated form refuses zero, negative values and NaN alike.
    if (!(pixelsPerUnit > 0.0F))
        Scripting::RaiseArgumentException("PixelToUnits must be set to a positive non-zero value.");

    // Both checks above come first, so a refused call leaves no half-made sprite behind.
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    // The sprite is woken twice: here while it is still in its reset state, and again after
    // Initialize, so that the second wake-up works on the final texture, rectangle and geometry.
    // Dropping the later call would leave the sprite woken only in its empty state.
    sprite->AwakeFromLoad(AwakeFromLoadMode(kAwakeFromScriptCreation));
    sprite->Initialize(texture, *rect, *pivot, pixelsPerUnit, extrude, SpriteMeshType(meshType), *border, -1.0F, false,
                       nullptr);
    sprite->AwakeFromLoad(AwakeFromLoadMode(kAwakeFromScriptCreation));
    return Scripting::ScriptingWrapperFor(sprite);
}

// The result is stored only after Self has succeeded, so a raise leaves the caller's struct
// untouched. The other calls with an out pointer in this group work the same way.
void Sprite_CUSTOM_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    *out = Self<Sprite>(self).GetBounds(Vector2f(0, 0), false, false);
}
void Sprite_CUSTOM_INTERNAL_get_rect(MonoObject* self, Rectf* out)
{
    *out = Self<Sprite>(self).GetRect();
}
void Sprite_CUSTOM_INTERNAL_get_border(MonoObject* self, Vector4f* out)
{
    *out = Self<Sprite>(self).GetBorder();
}
float Sprite_CUSTOM_get_pixelsPerUnit(MonoObject* self)
{
    return Self<Sprite>(self).GetPixelsToUnits();
}
// The native pivot is a fraction of the rectangle, and scripts get it in the rectangle's own
// units. A pivot of (0.5, 0.25) on a 64x32 rectangle comes out as (32, 8).
void Sprite_CUSTOM_Internal_GetPivot(MonoObject* self, Vector2f* out)
{
    const Sprite& sprite = Self<Sprite>(self);
    *out = Vector2f(sprite.GetPivot().x * sprite.GetRect().width, sprite.GetPivot().y * sprite.GetRect().height);
}
// Goes by the instance ID held in the render data, so a sprite with no texture gives a managed
// null.
MonoObject* Sprite_CUSTOM_get_texture(MonoObject* self)
{
    return WrapperOf(Self<Sprite>(self).GetRenderData().texture.GetInstanceID());
}
// Same path as the main texture; a sprite without a separate alpha texture holds ID 0 here and
// gives null.
MonoObject* Sprite_CUSTOM_get_associatedAlphaSplitTexture(MonoObject* self)
{
    return WrapperOf(Self<Sprite>(self).GetRenderData().alphaTexture.GetInstanceID());
}

// Tight packing keeps no rectangle of the sprite in the packed texture.
const SpriteRenderData& RectanglePackedData(MonoObject* self, const char* what)
{
    const SpriteRenderData& data = Self<Sprite>(self).GetRenderData();
    // Masks both bits and raises on exactly one pattern, packed without rectangle. Settings ending
    // in 01 raise; 11 is rectangle-packed and passes, and an unpacked sprite passes as well
    // because its lowest bit is 0. The text in what names the accessor in the message.
    if ((data.settingsRaw & (kSpritePackedBit | kSpriteRectanglePackingBit)) == kSpritePackedBit)
        Scripting::RaiseMonoException("Sprite is not rectangle-packed. %s is invalid.", what);
    return data;
}
void Sprite_CUSTOM_INTERNAL_get_textureRect(MonoObject* self, Rectf* out)
{
    *out = RectanglePackedData(self, "TextureRect").textureRect;
}
void Sprite_CUSTOM_Internal_GetTextureRectOffset(MonoObject* self, Vector2f* out)
{
    *out = RectanglePackedData(self, "TextureRectOffset").textureRectOffset;
}

// Answers for any sprite, so scripts can ask this before the packing mode and rotation, which
// raise on an unpacked one.
bool Sprite_CUSTOM_get_packed(MonoObject* self)
{
    return (Self<Sprite>(self).GetRenderData().settingsRaw & kSpritePackedBit) != 0;
}
// Gate for the two accessors below: the mode and rotation bits are handed out only when the packed
// bit is set. It returns the whole word, and the callers shift out their own part.
uint32_t PackedSettings(MonoObject* self)
{
    const uint32_t settings = Self<Sprite>(self).GetRenderData().settingsRaw;
    if ((settings & kSpritePackedBit) == 0)
        Scripting::RaiseMonoException("Sprite is not packed.");
    return settings;
}
// Bit 1 of the settings: 0 for tight, 1 for rectangle. With settings 11 (binary 1011), 11 >> 1 = 5
// and 5 & 1 = 1, so rectangle.
int Sprite_CUSTOM_get_packingMode(MonoObject* self)
{
    return int((PackedSettings(self) >> 1) & 1u);
}
// Bits 2 to 5 of the settings, a value from 0 to 15. With settings 11 (binary 1011), 11 >> 2 = 2,
// so the rotation is 2.
int Sprite_CUSTOM_get_packingRotation(MonoObject* self)
{
    return int((PackedSettings(self) >> 2) & 0xFu);
}

// Copies x and y of every shared vertex and drops z. The script owns the new array, so writing to
// it does not move the sprite's vertices; that takes OverrideGeometry.
MonoArray* Sprite_CUSTOM_get_vertices(MonoObject* self)
{
    const SharedSpriteRenderData& shared = Self<Sprite>(self).GetRenderData().GetSharedData();
    MonoArray* array = NewEngineValueArray("Vector2", int(sizeof(Vector2f)), shared.vertices.size());
    // No array, no copy: the loop below would write through a null array otherwise.
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < shared.vertices.size(); ++i)
        ScriptArrayElements<Vector2f>(array)[i] = Vector2f(shared.vertices[i].pos.x, shared.vertices[i].pos.y);
    return array;
}
// The 16-bit indices have the same layout on both sides, so they are copied as one block: 6
// indices make 12 bytes.
MonoArray* Sprite_CUSTOM_get_triangles(MonoObject* self)
{
    const SharedSpriteRenderData& shared = Self<Sprite>(self).GetRenderData().GetSharedData();
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().uInt16, int(sizeof(uint16_t)),
                                           shared.indices.size());
    // An empty index list skips the copy, because data() of an empty vector may be null and memcpy
    // must not be given a null pointer even for 0 bytes.
    if (array != nullptr && !shared.indices.empty())
        memcpy(ScriptArrayElements<uint16_t>(array), shared.indices.data(), shared.indices.size() * sizeof(uint16_t));
    return array;
}
// The coordinates come out in the order of the vertices, so element i here belongs to element i of
// the array from get_vertices.
MonoArray* Sprite_CUSTOM_get_uv(MonoObject* self)
{
    const Sprite& sprite = Self<Sprite>(self);
    const SpriteRenderData& data = sprite.GetRenderData();
    // Has to run before the shared vertices are read: the coordinates are worked out on demand,
    // from the pivot and rectangle, and reading first could return values not yet calculated.
    data.CalculateUVsIfNeeded(false, sprite.GetPivot(), sprite.GetRect());
    const SharedSpriteRenderData& shared = data.GetSharedData();
    MonoArray* array = NewEngineValueArray("Vector2", int(sizeof(Vector2f)), shared.vertices.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < shared.vertices.size(); ++i)
        ScriptArrayElements<Vector2f>(array)[i] = shared.vertices[i].uv;
    return array;
}

// Only sprites generated as tight outlines may have their geometry replaced; the sprite checks
// the geometry itself. The arrays' own lengths are the counts.
void Sprite_CUSTOM_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite& sprite = Self<Sprite>(self);
    // A refusal is logged against the sprite's instance ID and the call returns with the geometry
    // unchanged. Unlike the checks in creation, it does not raise, so the script carries on.
    if (!sprite.CanAccessFromScript())
    {
        ErrorStringObject(Format("Not allowed to override geometry on sprite '%s'", sprite.GetName()).c_str(),
                          sprite.GetInstanceID());
        return;
    }
    const uint32_t vertexCount = scripting_array_length_safe(vertices);
    const uint32_t indexCount = scripting_array_length_safe(triangles);
    // An array of length 0 is passed as a null pointer with a count of 0, so no element address is
    // taken from an empty array. Otherwise the pointers lead straight into the script's arrays,
    // with no copy made here.
    sprite.OverrideGeometry(vertexCount != 0 ? ScriptArrayElements<Vector2f>(vertices) : nullptr, vertexCount,
                            indexCount != 0 ? ScriptArrayElements<uint16_t>(triangles) : nullptr, indexCount);
}

// ---- SpriteRenderer

MonoObject* SpriteRenderer_CUSTOM_GetSprite_INTERNAL(MonoObject* self)
{
    return WrapperOf(Self<SpriteRenderer>(self).GetSprite().GetInstanceID());
}
// The sprite travels as an instance ID inside a PPtr, the same form the getter reads back, and is
// not resolved to a native object here.
void SpriteRenderer_CUSTOM_SetSprite_INTERNAL(MonoObject* self, MonoObject* sprite)
{
    Self<SpriteRenderer>(self).SetSprite(PPtr<Sprite>(Scripting::GetInstanceIDFor(sprite)));
}
void SpriteRenderer_CUSTOM_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    *out = Self<SpriteRenderer>(self).GetColor();
}
void SpriteRenderer_CUSTOM_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    Self<SpriteRenderer>(self).SetColor(*color);
}
bool SpriteRenderer_CUSTOM_get_flipX(MonoObject* self)
{
    return Self<SpriteRenderer>(self).GetFlipX();
}
// The managed bool arrives as one byte and is compared with 0, so any non-zero byte, not just 1,
// counts as true.
void SpriteRenderer_CUSTOM_set_flipX(MonoObject* self, uint8_t flip)
{
    Self<SpriteRenderer>(self).SetFlipX(flip != 0);
}
bool SpriteRenderer_CUSTOM_get_flipY(MonoObject* self)
{
    return Self<SpriteRenderer>(self).GetFlipY();
}
void SpriteRenderer_CUSTOM_set_flipY(MonoObject* self, uint8_t flip)
{
    Self<SpriteRenderer>(self).SetFlipY(flip != 0);
}
void SpriteRenderer_CUSTOM_INTERNAL_CALL_GetSpriteBounds(MonoObject* self, AABB* out)
{
    *out = Self<SpriteRenderer>(self).GetSpriteBounds();
}

// ---- Sprites.DataUtility

void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(MonoObject* sprite, Vector4f* out)
{
    *out = Self<Sprite>(sprite).GetInnerUVs(true);
}
void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(MonoObject* sprite, Vector4f* out)
{
    *out = Self<Sprite>(sprite).GetOuterUVs(true);
}
void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(MonoObject* sprite, Vector4f* out)
{
    *out = Self<Sprite>(sprite).GetPadding(true);
}
// Adds up opposite borders: x with z for the width, y with w for the height. A border of (4, 6, 8,
// 10) gives a minimum size of (12, 16), and a sprite without borders gives (0, 0).
void DataUtility_CUSTOM_Internal_GetMinSize(MonoObject* sprite, Vector2f* out)
{
    const Vector4f& border = Self<Sprite>(sprite).GetBorder();
    *out = Vector2f(border.x + border.z, border.y + border.w);
}

// Brings functions of different signatures to the one pointer type of the table. The cast drops
// the signature, so nothing checks it against the managed declaration. The macro is undefined
// again after the tables.
#define F_(f) reinterpret_cast<const void*>(f)

// Matched by index with the function table below; a new call needs an entry at the same place in
// both. Property accessors and plain methods are listed under their managed class, and the null
// closes the list.
const char* const s_Sprites_IcallNames[] = {"TavloEngine.Sprite::INTERNAL_CALL_Create",
                                            "TavloEngine.Sprite::INTERNAL_get_bounds",
                                            "TavloEngine.Sprite::INTERNAL_get_rect",
                                            "TavloEngine.Sprite::INTERNAL_get_border",
                                            "TavloEngine.Sprite::get_pixelsPerUnit",
                                            "TavloEngine.Sprite::Internal_GetPivot",
                                            "TavloEngine.Sprite::get_texture",
                                            "TavloEngine.Sprite::get_associatedAlphaSplitTexture",
                                            "TavloEngine.Sprite::INTERNAL_get_textureRect",
                                            "TavloEngine.Sprite::Internal_GetTextureRectOffset",
                                            "TavloEngine.Sprite::get_packed",
                                            "TavloEngine.Sprite::get_packingMode",
                                            "TavloEngine.Sprite::get_packingRotation",
                                            "TavloEngine.Sprite::get_vertices",
                                            "TavloEngine.Sprite::get_triangles",
                                            "TavloEngine.Sprite::get_uv",
                                            "TavloEngine.Sprite::OverrideGeometry",
                                            "TavloEngine.SpriteRenderer::GetSprite_INTERNAL",
                                            "TavloEngine.SpriteRenderer::SetSprite_INTERNAL",
                                            "TavloEngine.SpriteRenderer::INTERNAL_get_color",
                                            "TavloEngine.SpriteRenderer::INTERNAL_set_color",
                                            "TavloEngine.SpriteRenderer::get_flipX",
                                            "TavloEngine.SpriteRenderer::set_flipX",
                                            "TavloEngine.SpriteRenderer::get_flipY",
                                            "TavloEngine.SpriteRenderer::set_flipY",
                                            "TavloEngine.SpriteRenderer::INTERNAL_CALL_GetSpriteBounds",
                                            "TavloEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV",
                                            "TavloEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV",
                                            "TavloEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding",
                                            "TavloEngine.Sprites.DataUtility::Internal_GetMinSize",
                                            nullptr};

const void* const s_Sprites_IcallFuncs[] = {F_(&Sprite_CUSTOM_INTERNAL_CALL_Create),
                                            F_(&Sprite_CUSTOM_INTERNAL_get_bounds),
                                            F_(&Sprite_CUSTOM_INTERNAL_get_rect),
                                            F_(&Sprite_CUSTOM_INTERNAL_get_border),
                                            F_(&Sprite_CUSTOM_get_pixelsPerUnit),
                                            F_(&Sprite_CUSTOM_Internal_GetPivot),
                                            F_(&Sprite_CUSTOM_get_texture),
                                            F_(&Sprite_CUSTOM_get_associatedAlphaSplitTexture),
                                            F_(&Sprite_CUSTOM_INTERNAL_get_textureRect),
                                            F_(&Sprite_CUSTOM_Internal_GetTextureRectOffset),
                                            F_(&Sprite_CUSTOM_get_packed),
                                            F_(&Sprite_CUSTOM_get_packingMode),
                                            F_(&Sprite_CUSTOM_get_packingRotation),
                                            F_(&Sprite_CUSTOM_get_vertices),
                                            F_(&Sprite_CUSTOM_get_triangles),
                                            F_(&Sprite_CUSTOM_get_uv),
                                            F_(&Sprite_CUSTOM_OverrideGeometry),
                                            F_(&SpriteRenderer_CUSTOM_GetSprite_INTERNAL),
                                            F_(&SpriteRenderer_CUSTOM_SetSprite_INTERNAL),
                                            F_(&SpriteRenderer_CUSTOM_INTERNAL_get_color),
                                            F_(&SpriteRenderer_CUSTOM_INTERNAL_set_color),
                                            F_(&SpriteRenderer_CUSTOM_get_flipX),
                                            F_(&SpriteRenderer_CUSTOM_set_flipX),
                                            F_(&SpriteRenderer_CUSTOM_get_flipY),
                                            F_(&SpriteRenderer_CUSTOM_set_flipY),
                                            F_(&SpriteRenderer_CUSTOM_INTERNAL_CALL_GetSpriteBounds),
                                            F_(&DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV),
                                            F_(&DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV),
                                            F_(&DataUtility_CUSTOM_INTERNAL_CALL_GetPadding),
                                            F_(&DataUtility_CUSTOM_Internal_GetMinSize),
                                            nullptr};
// Catches an entry added to one table only. It does not see the order, so a name next to the wrong
// function would still compile.
static_assert(sizeof(s_Sprites_IcallNames) == sizeof(s_Sprites_IcallFuncs), "one function per name");
#undef F_
} // namespace

// Both tables go in without a count; their closing nulls mark the end.
void RegisterSpritesInternalCalls()
{
    RegisterInternalCallArrays(s_Sprites_IcallNames, s_Sprites_IcallFuncs);
}
