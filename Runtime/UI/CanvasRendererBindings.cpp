// The canvas renderer's and the canvas group's script calls, and the conversions between a list of
// UI vertices and its separate attribute lists.
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindingSupport.h"
#include "Runtime/UI/UIVertex.h"

namespace
{
using UI::CanvasRenderer;
using UI::NativeArgument;

// The script calls that act on a renderer go through here first; the isMask pair and the three
// vertex-stream calls do not, as they need no native object. Callers use the reference unchecked,
// so they rely on NativeSelfOrRaise not returning when the wrapper has no renderer behind it.
CanvasRenderer& Self(MonoObject* self)
{
    return UI::NativeSelfOrRaise<CanvasRenderer>(self);
}

// A NaN channel would reach the byte conversion: it is taken as 0.
ColorRGBAf WithoutNaN(ColorRGBAf c)
{
    // The loop takes addresses so that it changes the by-value parameter itself; the caller's
    // colour is untouched. Only NaN is replaced: (NaN, 0.5, 2, 1) becomes (0, 0.5, 2, 1), so
    // values outside 0 to 1 pass through.
    for (float* channel : {&c.r, &c.g, &c.b, &c.a})
        if (std::isnan(*channel))
            *channel = 0.0F;
    return c;
}

// A null colour pointer stands for opaque white, so the call still sets a colour and marks the
// element.
void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, const ColorRGBAf* color)
{
    CanvasRenderer& renderer = Self(self);
    renderer.SetColor(WithoutNaN(color != nullptr ? *color : ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F)));
}
void CanvasRenderer_INTERNAL_CALL_GetColor(MonoObject* self, ColorRGBAf* color)
{
    // The renderer is resolved before the output pointer is tested, so a self without a native
    // object is caught even when there is nowhere to write.
    const CanvasRenderer& renderer = Self(self);
    if (color != nullptr)
        *color = renderer.GetColor();
}
float CanvasRenderer_GetAlpha(MonoObject* self)
{
    return Self(self).GetColor().a;
}
// SetColor replaces all four channels, so the current colour is read first and only its alpha is
// changed. The alpha is not clamped here, and a NaN alpha ends as 0, which is fully transparent.
void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    CanvasRenderer& renderer = Self(self);
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(WithoutNaN(color));
}
// Masks are the UI library's own business: the renderer keeps no such flag.
bool CanvasRenderer_get_isMask(MonoObject*)
{
    return false;
}
// The value is dropped without looking at the object: after a script sets true, the getter still
// gives false. Both calls stay in the tables so that scripts using the property still bind.
void CanvasRenderer_set_isMask(MonoObject*, uint8_t)
{
}
// A null rectangle leaves clipping as it was, on or off; only DisableRectClipping turns it off.
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(MonoObject* self, const Rectf* rect)
{
    CanvasRenderer& renderer = Self(self);
    if (rect != nullptr)
        renderer.EnableRectClipping(*rect);
}
void CanvasRenderer_DisableRectClipping(MonoObject* self)
{
    Self(self).DisableRectClipping();
}
bool CanvasRenderer_get_hasRectClipping(MonoObject* self)
{
    return Self(self).GetEnableClipping();
}
bool CanvasRenderer_get_hasPopInstruction(MonoObject* self)
{
    return Self(self).GetHasPopInstruction();
}
// Flags arrive from script as one byte, here and in the other setters that take uint8_t. Comparing
// with 0 makes any non-zero byte true, so 2 counts the same as 1.
void CanvasRenderer_set_hasPopInstruction(MonoObject* self, uint8_t value)
{
    Self(self).SetHasPopInstruction(value != 0);
}
int CanvasRenderer_get_materialCount(MonoObject* self)
{
    return Self(self).GetMaterialCount();
}
void CanvasRenderer_set_materialCount(MonoObject* self, int count)
{
    Self(self).SetMaterialCount(count);
}
// The index is passed on unchecked because SetMaterial itself turns away one outside the slots.
// Slots must therefore exist first: with a material count of 0, even index 0 stores nothing.
void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int index)
{
    Self(self).SetMaterial(NativeArgument<Material>(material), index);
}
// Script cannot hold a native Material pointer, so the result is handed back as the managed object
// that stands for it.
MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int index)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetMaterial(index));
}
int CanvasRenderer_get_popMaterialCount(MonoObject* self)
{
    return Self(self).GetPopMaterialCount();
}
void CanvasRenderer_set_popMaterialCount(MonoObject* self, int count)
{
    Self(self).SetPopMaterialCount(count);
}
// The pop materials have their own slots, sized by popMaterialCount; raising materialCount makes
// no room here.
void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int index)
{
    Self(self).SetPopMaterial(NativeArgument<Material>(material), index);
}
MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int index)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetPopMaterial(index));
}
// The renderer keeps the texture's identifier and sizes, not a reference to the object, so no call
// here can hand the texture back to script.
void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    Self(self).SetTexture(NativeArgument<Texture>(texture));
}
void CanvasRenderer_SetAlphaTexture(MonoObject* self, MonoObject* texture)
{
    Self(self).SetAlphaTexture(NativeArgument<Texture>(texture));
}
void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    Self(self).SetMesh(NativeArgument<Mesh>(mesh));
}
void CanvasRenderer_Clear(MonoObject* self)
{
    Self(self).Clear();
}

// ---- vertex streams

// A list's elements in place, with their count; none for null, anything but a List<T>, or a list
// of elements of another size.
template<class T>
const T* ListElements(MonoObject* list, int& count)
{
    // The pointer and count are filled in by GetListItemsOfSize and are only meaningful if it
    // succeeds. The size test also ties the native struct to the managed one: if UIVertex changed
    // size on one side only, its lists would be taken as having no elements.
    MonoArray* items = nullptr;
    if (!Scripting::GetListItemsOfSize(list, int(sizeof(T)), items, count) || items == nullptr || count == 0)
    {
        // The helper may have written a count even though there is nothing to read. Callers use
        // the count alone as their bound, so a null result must always come with 0.
        count = 0;
        return nullptr;
    }
    // This points into the list's own array, with no copy made, so it may be used only while the
    // list keeps that array.
    return static_cast<const T*>(scripting_array_element_ptr(items, 0, int(sizeof(T))));
}

// Fills the list with count values, each made from one element by get.
template<class T, class Source, class Get>
void FillList(MonoObject* list, const Source* source, int count, Get get)
{
    // A list that cannot be prepared is skipped on its own; the caller's other lists are still
    // filled.
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(T)), count);
    if (items == nullptr)
        return;
    // With a count of 0 the source may be null and the array may have no first element to address.
    // The finishing call below still runs, so that the list is left empty rather than holding its
    // earlier entries.
    if (count > 0)
    {
        T* out = static_cast<T*>(scripting_array_element_ptr(items, 0, int(sizeof(T))));
        for (int i = 0; i < count; ++i)
            out[i] = get(source[i]);
    }
    Scripting::FinishListFill(list, count, false);
}

// Turns one list of vertices into six parallel lists: entry i of each comes from vertex i, so 3
// vertices give 3 entries everywhere. A null or unusable vertex list gives a count of 0, which
// empties the outputs. Positions and normals share a type, as do the two uv lists, so swapping
// them by mistake would still compile.
void CanvasRenderer_SplitUIVertexStreamsInternal(MonoObject* vertices, MonoObject* positions, MonoObject* colors,
                                                 MonoObject* uv0s, MonoObject* uv1s, MonoObject* normals,
                                                 MonoObject* tangents)
{
    int n = 0;
    const UI::UIVertex* v = ListElements<UI::UIVertex>(vertices, n);
    using V = UI::UIVertex;
    // The element type must be spelled out because it appears in none of FillList's parameters and
    // cannot be deduced; the source and lambda types are.
    FillList<Vector3f>(positions, v, n, [](const V& x) { return x.position; });
    FillList<Vector3f>(normals, v, n, [](const V& x) { return x.normal; });
    FillList<ColorRGBA32>(colors, v, n, [](const V& x) { return x.color; });
    FillList<Vector2f>(uv0s, v, n, [](const V& x) { return x.uv0; });
    FillList<Vector2f>(uv1s, v, n, [](const V& x) { return x.uv1; });
    FillList<Vector4f>(tangents, v, n, [](const V& x) { return x.tangent; });
}

// The split merges no equal vertices, so each vertex is simply its own index: 4 vertices give 0,
// 1, 2, 3. Fed back to CreateUIVertexStreamInternal with the six split lists, these indices
// rebuild the same vertices in the same order.
void CanvasRenderer_SplitIndiciesStreamsInternal(MonoObject* vertices, MonoObject* indices)
{
    int n = 0;
    // Called only for the count; the element pointer is not needed.
    ListElements<UI::UIVertex>(vertices, n);
    // FillList does not fit here, because its get function sees the source element but not its
    // position, and the position is the value to store.
    MonoArray* items = Scripting::PrepareListForFill(indices, int(sizeof(int32_t)), n);
    if (items == nullptr)
        return;
    if (n > 0)
    {
        int32_t* out = static_cast<int32_t*>(scripting_array_element_ptr(items, 0, int(sizeof(int32_t))));
        for (int i = 0; i < n; ++i)
            out[i] = i;
    }
    Scripting::FinishListFill(indices, n, false);
}

// Entry j of an attribute list, or the vertex's default when the list has no such entry.
template<class T>
T AttributeAt(const T* values, int count, int32_t j, const T& fallback)
{
    // The index comes from script and is signed, so both ends are tested. With 4 values, 3 reads
    // the last one, while 4 and -1 give the fallback. A missing list has count 0, so its null
    // pointer is never read.
    return j >= 0 && j < count ? values[j] : fallback;
}

// Expands indexed attributes into one whole vertex per index, so the result is as long as the
// index list, not the position list. Indices 0, 1, 2, 2, 3, 0 over 4 positions give 6 vertices,
// with 0 and 2 repeated. Without usable indices the vertex list is emptied.
void CanvasRenderer_CreateUIVertexStreamInternal(MonoObject* vertices, MonoObject* positions, MonoObject* colors,
                                                 MonoObject* uv0s, MonoObject* uv1s, MonoObject* normals,
                                                 MonoObject* tangents, MonoObject* indices)
{
    // Each attribute list has its own count because the lists may differ in length; only n, the
    // number of indices, sets the size of the result.
    int n = 0, np = 0, nc = 0, nu0 = 0, nu1 = 0, nn = 0, nt = 0;
    const int32_t* index = ListElements<int32_t>(indices, n);
    const Vector3f* p = ListElements<Vector3f>(positions, np);
    const ColorRGBA32* c = ListElements<ColorRGBA32>(colors, nc);
    const Vector2f* u0 = ListElements<Vector2f>(uv0s, nu0);
    const Vector2f* u1 = ListElements<Vector2f>(uv1s, nu1);
    const Vector3f* normal = ListElements<Vector3f>(normals, nn);
    const Vector4f* t = ListElements<Vector4f>(tangents, nt);
    // The vertices are built in a temporary buffer, so all input lists have been read before the
    // output list is touched.
    dynamic_array<UI::UIVertex> built(kMemTempAlloc);
    // The new elements hold no defined values until the loop below writes them, so it must set
    // every field of UIVertex; a field added to the struct needs a line there and a value in the
    // fallback. If the buffer cannot be had, the script's vertex list stays unchanged.
    if (!built.resize_uninitialized(size_t(n)))
        return;
    // The values are given by position: position, normal, colour, uv0, uv1, tangent. White leaves
    // a vertex without a colour entry untinted. Reordering the struct's fields means reordering
    // these too.
    const UI::UIVertex fallback{
        Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, -1.0F), ColorRGBA32(255, 255, 255, 255),
        Vector2f(0.0F, 0.0F),       Vector2f(0.0F, 0.0F),        Vector4f(1.0F, 0.0F, 0.0F, -1.0F)};
    for (int k = 0; k < n; ++k)
    {
        // An index past an attribute list takes that attribute's default rather than reading past it.
        const int32_t j = index[k];
        // Defaults are chosen per attribute, not per vertex: with 6 positions and 4 colours, index
        // 5 takes its position from the list and its colour from the fallback.
        UI::UIVertex& out = built[size_t(k)];
        out.position = AttributeAt(p, np, j, fallback.position);
        out.normal = AttributeAt(normal, nn, j, fallback.normal);
        out.color = AttributeAt(c, nc, j, fallback.color);
        out.uv0 = AttributeAt(u0, nu0, j, fallback.uv0);
        out.uv1 = AttributeAt(u1, nu1, j, fallback.uv1);
        out.tangent = AttributeAt(t, nt, j, fallback.tangent);
    }
    FillList<UI::UIVertex>(vertices, built.data(), n, [](const UI::UIVertex& x) { return x; });
}

int CanvasRenderer_get_relativeDepth(MonoObject* self)
{
    return Self(self).GetRelativeDepth();
}
bool CanvasRenderer_get_cull(MonoObject* self)
{
    return Self(self).GetShouldCull();
}
void CanvasRenderer_set_cull(MonoObject* self, uint8_t value)
{
    Self(self).SetShouldCull(value != 0);
}
int CanvasRenderer_get_absoluteDepth(MonoObject* self)
{
    return Self(self).GetAbsoluteDepth();
}
// Answers from the pending flags, so it goes back to false once they are cleared. A tint change
// alone (0x040 with 0x800) shares no bit with the tested mask 0x407 and gives false; a transform
// change (0x002) gives true.
bool CanvasRenderer_get_hasMoved(MonoObject* self)
{
    return Self(self).HasMoved();
}

// Paired by position with the function table below, each ending in null: a new call needs its
// entry at the same place in both. The strings must match the managed declarations letter for
// letter, the spelling of SplitIndicies included, or the call will not bind.
const char* const s_CanvasRenderer_IcallNames[] = {"TavloEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
                                                   "TavloEngine.CanvasRenderer::INTERNAL_CALL_GetColor",
                                                   "TavloEngine.CanvasRenderer::GetAlpha",
                                                   "TavloEngine.CanvasRenderer::SetAlpha",
                                                   "TavloEngine.CanvasRenderer::get_isMask",
                                                   "TavloEngine.CanvasRenderer::set_isMask",
                                                   "TavloEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
                                                   "TavloEngine.CanvasRenderer::DisableRectClipping",
                                                   "TavloEngine.CanvasRenderer::get_hasRectClipping",
                                                   "TavloEngine.CanvasRenderer::get_hasPopInstruction",
                                                   "TavloEngine.CanvasRenderer::set_hasPopInstruction",
                                                   "TavloEngine.CanvasRenderer::get_materialCount",
                                                   "TavloEngine.CanvasRenderer::set_materialCount",
                                                   "TavloEngine.CanvasRenderer::SetMaterial",
                                                   "TavloEngine.CanvasRenderer::GetMaterial",
                                                   "TavloEngine.CanvasRenderer::get_popMaterialCount",
                                                   "TavloEngine.CanvasRenderer::set_popMaterialCount",
                                                   "TavloEngine.CanvasRenderer::SetPopMaterial",
                                                   "TavloEngine.CanvasRenderer::GetPopMaterial",
                                                   "TavloEngine.CanvasRenderer::SetTexture",
                                                   "TavloEngine.CanvasRenderer::SetAlphaTexture",
                                                   "TavloEngine.CanvasRenderer::SetMesh",
                                                   "TavloEngine.CanvasRenderer::Clear",
                                                   "TavloEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
                                                   "TavloEngine.CanvasRenderer::SplitIndiciesStreamsInternal",
                                                   "TavloEngine.CanvasRenderer::CreateUIVertexStreamInternal",
                                                   "TavloEngine.CanvasRenderer::get_relativeDepth",
                                                   "TavloEngine.CanvasRenderer::get_cull",
                                                   "TavloEngine.CanvasRenderer::set_cull",
                                                   "TavloEngine.CanvasRenderer::get_absoluteDepth",
                                                   "TavloEngine.CanvasRenderer::get_hasMoved",
                                                   nullptr};

// The casts erase the signatures, so the compiler notices neither an entry out of order nor a
// wrong parameter list. Each function must match its managed declaration: structs by pointer,
// flags as one byte.
const void* const s_CanvasRenderer_IcallFuncs[] = {
    reinterpret_cast<const void*>(&CanvasRenderer_INTERNAL_CALL_SetColor),
    reinterpret_cast<const void*>(&CanvasRenderer_INTERNAL_CALL_GetColor),
    reinterpret_cast<const void*>(&CanvasRenderer_GetAlpha),
    reinterpret_cast<const void*>(&CanvasRenderer_SetAlpha),
    reinterpret_cast<const void*>(&CanvasRenderer_get_isMask),
    reinterpret_cast<const void*>(&CanvasRenderer_set_isMask),
    reinterpret_cast<const void*>(&CanvasRenderer_INTERNAL_CALL_EnableRectClipping),
    reinterpret_cast<const void*>(&CanvasRenderer_DisableRectClipping),
    reinterpret_cast<const void*>(&CanvasRenderer_get_hasRectClipping),
    reinterpret_cast<const void*>(&CanvasRenderer_get_hasPopInstruction),
    reinterpret_cast<const void*>(&CanvasRenderer_set_hasPopInstruction),
    reinterpret_cast<const void*>(&CanvasRenderer_get_materialCount),
    reinterpret_cast<const void*>(&CanvasRenderer_set_materialCount),
    reinterpret_cast<const void*>(&CanvasRenderer_SetMaterial),
    reinterpret_cast<const void*>(&CanvasRenderer_GetMaterial),
    reinterpret_cast<const void*>(&CanvasRenderer_get_popMaterialCount),
    reinterpret_cast<const void*>(&CanvasRenderer_set_popMaterialCount),
    reinterpret_cast<const void*>(&CanvasRenderer_SetPopMaterial),
    reinterpret_cast<const void*>(&CanvasRenderer_GetPopMaterial),
    reinterpret_cast<const void*>(&CanvasRenderer_SetTexture),
    reinterpret_cast<const void*>(&CanvasRenderer_SetAlphaTexture),
    reinterpret_cast<const void*>(&CanvasRenderer_SetMesh),
    reinterpret_cast<const void*>(&CanvasRenderer_Clear),
    reinterpret_cast<const void*>(&CanvasRenderer_SplitUIVertexStreamsInternal),
    reinterpret_cast<const void*>(&CanvasRenderer_SplitIndiciesStreamsInternal),
    reinterpret_cast<const void*>(&CanvasRenderer_CreateUIVertexStreamInternal),
    reinterpret_cast<const void*>(&CanvasRenderer_get_relativeDepth),
    reinterpret_cast<const void*>(&CanvasRenderer_get_cull),
    reinterpret_cast<const void*>(&CanvasRenderer_set_cull),
    reinterpret_cast<const void*>(&CanvasRenderer_get_absoluteDepth),
    reinterpret_cast<const void*>(&CanvasRenderer_get_hasMoved),
    nullptr};

// ---- canvas group

UI::CanvasGroup& Group(MonoObject* self)
{
    // The counterpart of Self for canvas groups, with the same reliance on the helper not
    // returning without an object.
    return UI::NativeSelfOrRaise<UI::CanvasGroup>(self);
}
float CanvasGroup_get_alpha(MonoObject* self)
{
    return Group(self).GetAlpha();
}
void CanvasGroup_set_alpha(MonoObject* self, float value)
{
    Group(self).SetAlpha(value);
}
bool CanvasGroup_get_interactable(MonoObject* self)
{
    return Group(self).GetInteractable();
}
void CanvasGroup_set_interactable(MonoObject* self, uint8_t value)
{
    Group(self).SetInteractable(value != 0);
}
bool CanvasGroup_get_blocksRaycasts(MonoObject* self)
{
    return Group(self).GetBlocksRaycasts();
}
void CanvasGroup_set_blocksRaycasts(MonoObject* self, uint8_t value)
{
    Group(self).SetBlocksRaycasts(value != 0);
}
bool CanvasGroup_get_ignoreParentGroups(MonoObject* self)
{
    return Group(self).GetIgnoreParentGroups();
}
void CanvasGroup_set_ignoreParentGroups(MonoObject* self, uint8_t value)
{
    Group(self).SetIgnoreParentGroups(value != 0);
}
} // namespace

// Has external linkage, unlike the functions it registers, whose addresses leave this unit only
// through the registration. It must run before a script first makes one of these calls.
void ExportCanvasRendererBindings()
{
    RegisterInternalCallArrays(s_CanvasRenderer_IcallNames, s_CanvasRenderer_IcallFuncs);
}

// Each name stands beside its function in one statement, so there is no table order to keep;
// adding a group call takes one more statement here.
void ExportCanvasGroupBindings()
{
    scripting_add_internal_call("TavloEngine.CanvasGroup::get_alpha",
                                reinterpret_cast<const void*>(&CanvasGroup_get_alpha));
    scripting_add_internal_call("TavloEngine.CanvasGroup::set_alpha",
                                reinterpret_cast<const void*>(&CanvasGroup_set_alpha));
    scripting_add_internal_call("TavloEngine.CanvasGroup::get_interactable",
                                reinterpret_cast<const void*>(&CanvasGroup_get_interactable));
    scripting_add_internal_call("TavloEngine.CanvasGroup::set_interactable",
                                reinterpret_cast<const void*>(&CanvasGroup_set_interactable));
    scripting_add_internal_call("TavloEngine.CanvasGroup::get_blocksRaycasts",
                                reinterpret_cast<const void*>(&CanvasGroup_get_blocksRaycasts));
    scripting_add_internal_call("TavloEngine.CanvasGroup::set_blocksRaycasts",
                                reinterpret_cast<const void*>(&CanvasGroup_set_blocksRaycasts));
    scripting_add_internal_call("TavloEngine.CanvasGroup::get_ignoreParentGroups",
                                reinterpret_cast<const void*>(&CanvasGroup_get_ignoreParentGroups));
    scripting_add_internal_call("TavloEngine.CanvasGroup::set_ignoreParentGroups",
                                reinterpret_cast<const void*>(&CanvasGroup_set_ignoreParentGroups));
}
