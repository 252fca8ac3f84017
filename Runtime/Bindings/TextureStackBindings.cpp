// Internal calls of the textures that are neither plain 2D nor render textures: TavloEngine.Cubemap,
// Texture3D, Texture2DArray, CubemapArray and SparseTexture. Creation refuses like the 2D texture's
// and leaves no object behind; pixel arrays cover one whole level, sized here and checked by the
// texture classes against the array's own length.
#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/SparseTexture.h"

namespace
{
// Pixel access and the Apply calls go through this check; getters such as the format, depth and
// mip count resolve the object directly, so they still answer for a texture whose pixels scripts
// may no longer read. The wrapper is resolved first, so a bad wrapper raises its own error before
// readability is asked. Both refusals raise, so a caller that gets a reference back needs no
// further test and can allocate its result array afterwards.
template<class T>
T& ReadableOrRaise(MonoObject* self)
{
    T& texture = ResolveEngineObjectOrRaise<T>(self);
    if (!texture.IsReadable())
        RaiseTextureNotReadable(texture);
    return texture;
}

// The new texture has no script wrapper yet, so the creator that asked for it must finish with
// exactly one of two steps: Connect when InitTexture succeeds, or RefuseCreation when it does not.
// Reset runs before InitTexture, which therefore starts from an object that has its defaults. The
// static_cast holds because the type produced is TypeOf<T>() for the same T.
template<class T>
T* NewTexture()
{
    T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    return texture;
}

// A texture whose set-up failed is destroyed before the refusal: nothing unconnected outlives it.
template<class T>
void RefuseCreation(T* texture, const char* message)
{
    // Destruction has to come first, because the raise does not return here and the pointer would
    // be lost with the unwound frame. For the same reason the creators need no return after
    // calling RefuseCreation: on failure their Connect line is not reached.
    DestroySingleObject(texture);
    // The message goes through "%s" as an argument, so a percent sign in it would be printed and
    // not read as a format.
    Scripting::RaiseMonoException("%s", message);
}

// Last step of each creator, reached only after InitTexture has succeeded. Anything the awake step
// should see, such as the stored colour space of the array textures, must be set before this call.
template<class T>
void Connect(MonoObject* wrapper, T* texture)
{
    // The link is made before the awake call, so AwakeFromLoad runs on a texture that already has
    // its script wrapper.
    Scripting::ConnectScriptingWrapperToObject(wrapper, texture);
    texture->AwakeFromLoad(kAwakeFromScriptCreation);
}

// Gives native code a pointer into the script array's own storage, without a copy. An array of
// length 0 has no first element to point at, so it yields nullptr; callers pass the length beside
// the pointer, and the pair is then nullptr and 0. Element must match the array's managed element
// type, which is not checked here.
template<class Element>
const Element* ElementsOrNull(MonoArray* array)
{
    return scripting_array_length_safe(array) != 0 ? ScriptArrayElements<Element>(array) : nullptr;
}

// Counterpart of ElementsOrNull for arrays made here to receive pixels. It tests the count the
// array was created with instead of asking the array again, so the count passed must be that same
// value. A level of 0 pixels gives nullptr, and the script still receives an empty array.
template<class Element>
Element* ResultElements(MonoArray* array, uint64_t count)
{
    return count != 0 ? ScriptArrayElements<Element>(array) : nullptr;
}

// ---- Cubemap

void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int face, int x, int y, const ColorRGBAf* color)
{
    // The colour comes by address, as the INTERNAL_CALL form of these functions passes structures
    // by pointer; it is read only after the readability check has passed.
    ReadableOrRaise<Cubemap>(self).SetPixel(face, x, y, *color);
}
void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int face, int x, int y, ColorRGBAf* out)
{
    *out = ReadableOrRaise<Cubemap>(self).GetPixel(face, x, y);
}
// Reads one whole face at one mip level into a new managed array. Because the readability check
// comes before the allocation, a refused call creates no array. Faces are square, so the data
// width alone gives both sides of the region.
MonoArray* Cubemap_GetPixels(MonoObject* self, int face, int mip)
{
    Cubemap& cube = ReadableOrRaise<Cubemap>(self);
    // The side is that of the requested level, not of the base image. The same value sizes the
    // array and bounds the region read below, and the two must stay equal or the read would not
    // match the buffer.
    const int side = LevelSide(cube.GetDataWidth(), mip);
    // Both factors are widened before the multiplication. A side of 16 gives 256 colours; a side
    // of 65536 gives 4294967296, which a 32-bit product could not hold.
    const uint64_t count = uint64_t(side) * uint64_t(side);
    MonoArray* colors = NewEngineValueArray("Color", int(sizeof(ColorRGBAf)), count);
    // The region starts at 0, 0 and spans the full side both ways, so it fills precisely the count
    // elements allocated above. No length is passed along, which makes that match this function's
    // duty.
    cube.GetPixels(0, 0, side, side, mip, ResultElements<ColorRGBAf>(colors, count), face);
    return colors;
}
// Writes one whole face at one level, the mirror of Cubemap_GetPixels. The region comes from the
// texture and the length from the script's array, so the two can differ: at a side of 16 the
// region has 256 pixels whatever the array holds. That is why the length travels with the pointer.
void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int face, int mip)
{
    Cubemap& cube = ReadableOrRaise<Cubemap>(self);
    const int side = LevelSide(cube.GetDataWidth(), mip);
    cube.SetPixels(0, 0, side, side, int(scripting_array_length_safe(colors)), ElementsOrNull<ColorRGBAf>(colors), mip,
                   face);
}
// Asks for no readability, so the count can still be read after Apply has given up script access
// to the pixels.
int Cubemap_get_mipmapCount(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Cubemap>(self).CountDataMipmaps();
}
// Sends the pixels that scripts have written on to the texture's upload, with or without
// rebuilding the smaller levels. It does the same job as ApplyStack, but is written out because
// Cubemap offers two separate update methods where the stack textures take the choice as an
// argument.
void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Cubemap& cube = ReadableOrRaise<Cubemap>(self);
    // This is a one-way step within these bindings: none of them sets the readable flag again.
    // ReadableOrRaise tests it, so later SetPixel, GetPixels and Apply calls on this cubemap
    // raise.
    if (makeNoLongerReadable)
    {
        // Both flags are set before the update below, so the upload already runs on a texture
        // marked unreadable and not to be uploaded again. The readability check at the top has to
        // precede them, or this very call would refuse itself.
        cube.SetIsReadable(false);
        cube.SetCannotReupload(true);
    }
    // Without updateMipmaps the smaller levels stay as they are, which a script needs when it has
    // filled them itself through SetPixels with a mip above 0.
    if (updateMipmaps)
        cube.UpdateImageData();
    else
        cube.UpdateImageDataDontTouchMipmap();
}
// Goes through CurrentTextureFormat, where the stack textures below ask their own GetFormat.
int Cubemap_get_format(MonoObject* self)
{
    return int(CurrentTextureFormat(ResolveEngineObjectOrRaise<Cubemap>(self)));
}
// Creation follows the pattern shared by the whole group: make a bare object, initialise it, then
// either refuse or connect it. The wrapper is touched only in the last step, so after a refusal it
// is not linked to a native texture that has been destroyed.
void Cubemap_Internal_Create(MonoObject* wrapper, int size, int format, bool mipmap)
{
    Cubemap* cube = NewTexture<Cubemap>();
    // The script's bool becomes the flag value that the 2D texture's initialiser understands; a
    // cubemap is set up through the same flags as Texture2D.
    const int flags = mipmap ? Texture2D::kInitWithMipMaps : Texture2D::kInitNone;
    // The one size serves as width and height, which keeps faces square; Cubemap_GetPixels and
    // Cubemap_SetPixels rely on that when they take a level's side from the width alone. The
    // format is a plain cast from the script's integer, so an integer that names no format gets as
    // far as InitTexture.
    if (!cube->InitTexture(size, size, TextureFormat(format), flags, Cubemap::kFaceCount, -1, 0))
        RefuseCreation(cube, "Failed to create texture because of invalid parameters.");
    Connect(wrapper, cube);
}
void Cubemap_SmoothEdges(MonoObject* self, int smoothRegionWidthInPixels)
{
    ResolveEngineObjectOrRaise<Cubemap>(self).FixupEdges(smoothRegionWidthInPixels);
}

// ---- Texture3D

uint64_t VolumeLevelCount(const Texture3D& texture, int mip)
{
    // Each factor is widened on its own, so the whole product is formed in 64 bits. A level of 16
    // by 16 by 8 gives 2048, while 2048 on every side gives 8589934592, beyond 32 bits.
    return uint64_t(LevelSide(texture.GetDataWidth(), mip)) * uint64_t(LevelSide(texture.GetDataHeight(), mip)) *
           uint64_t(LevelSide(texture.GetDepth(), mip));
}

// Reports the layer count of the base level. The depth of a smaller level is what VolumeLevelCount
// derives with LevelSide.
int Texture3D_get_depth(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Texture3D>(self).GetTextureLayerCount();
}
// Returns a whole level, all depth layers in one array, as float colours. Texture3D's GetPixels
// receives only the buffer and the mip, with no length, so the array must be sized by
// VolumeLevelCount for that same mip.
MonoArray* Texture3D_GetPixels(MonoObject* self, int mip)
{
    Texture3D& texture = ReadableOrRaise<Texture3D>(self);
    const uint64_t count = VolumeLevelCount(texture, mip);
    // The class name given here and the element type used on the buffer must describe the same
    // layout: "Color" goes with ColorRGBAf, "Color32" with ColorRGBA32. Changing one of them alone
    // would make the native write and the array's element size disagree.
    MonoArray* colors = NewEngineValueArray("Color", int(sizeof(ColorRGBAf)), count);
    texture.GetPixels(ResultElements<ColorRGBAf>(colors, count), mip);
    return colors;
}
// As Texture3D_GetPixels, but with ColorRGBA32 elements; name, element size and pointer type
// change together.
MonoArray* Texture3D_GetPixels32(MonoObject* self, int mip)
{
    Texture3D& texture = ReadableOrRaise<Texture3D>(self);
    const uint64_t count = VolumeLevelCount(texture, mip);
    MonoArray* colors = NewEngineValueArray("Color32", int(sizeof(ColorRGBA32)), count);
    texture.GetPixels32(ResultElements<ColorRGBA32>(colors, count), mip);
    return colors;
}
// Covers a whole level with all its layers. The length goes before the pointer here and in the
// other SetPixels calls of the stack textures, and an empty array arrives as 0 and nullptr.
void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int mip)
{
    ReadableOrRaise<Texture3D>(self).SetPixels(int(scripting_array_length_safe(colors)),
                                               ElementsOrNull<ColorRGBAf>(colors), mip);
}
void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int mip)
{
    ReadableOrRaise<Texture3D>(self).SetPixels32(int(scripting_array_length_safe(colors)),
                                                 ElementsOrNull<ColorRGBA32>(colors), mip);
}

// Shared Apply of the three stack textures. T must offer SetIsReadable, SetCannotReupload and
// UpdateImageData(bool). The order matters as it does for the cubemap: check readability, mark the
// texture, then upload, so the upload sees the new flags.
template<class T>
void ApplyStack(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    T& texture = ReadableOrRaise<T>(self);
    // Once this has run, a second Apply from a script raises in ReadableOrRaise, even one that
    // asks for no further change.
    if (makeNoLongerReadable)
    {
        texture.SetIsReadable(false);
        texture.SetCannotReupload(true);
    }
    texture.UpdateImageData(updateMipmaps);
}

void Texture3D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyStack<Texture3D>(self, updateMipmaps, makeNoLongerReadable);
}
int Texture3D_get_format(MonoObject* self)
{
    return int(ResolveEngineObjectOrRaise<Texture3D>(self).GetFormat());
}
// Takes no linear argument and leaves the stored colour space as Reset and InitTexture set it,
// unlike the two array textures below.
void Texture3D_Internal_Create(MonoObject* wrapper, int width, int height, int depth, int format, bool mipmap)
{
    Texture3D* texture = NewTexture<Texture3D>();
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap))
        RefuseCreation(texture, "Failed to create texture because of invalid parameters.");
    Connect(wrapper, texture);
}

// ---- Texture2DArray

uint64_t SliceLevelCount(const Texture& texture, int mip)
{
    return uint64_t(LevelSide(texture.GetDataWidth(), mip)) * uint64_t(LevelSide(texture.GetDataHeight(), mip));
}

int Texture2DArray_get_depth(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Texture2DArray>(self).GetTextureLayerCount();
}
int Texture2DArray_get_format(MonoObject* self)
{
    return int(ResolveEngineObjectOrRaise<Texture2DArray>(self).GetFormat());
}
void Texture2DArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyStack<Texture2DArray>(self, updateMipmaps, makeNoLongerReadable);
}
// The linear flag is not part of this InitTexture, so the colour space is stored in a step of its
// own between initialising and connecting.
void Texture2DArray_Internal_Create(MonoObject* wrapper, int width, int height, int depth, int format, bool mipmap,
                                    bool linear)
{
    Texture2DArray* texture = NewTexture<Texture2DArray>();
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap))
        RefuseCreation(texture, "Failed to create 2D array texture because of invalid parameters.");
    // A linear texture is stored as 0 and any other as 1, the reverse of the script's bool. It
    // must precede Connect, whose AwakeFromLoad would otherwise run with the earlier value; after
    // a refusal the line is not reached, as the texture is already destroyed.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    Connect(wrapper, texture);
}
// Writes one slice at one level, so the array is expected to cover the pixels of that slice and
// not of the whole stack. Slice and mip are handed on as the script gave them.
void Texture2DArray_SetPixels(MonoObject* self, MonoArray* colors, int slice, int mip)
{
    ReadableOrRaise<Texture2DArray>(self).SetPixels(int(scripting_array_length_safe(colors)),
                                                    ElementsOrNull<ColorRGBAf>(colors), slice, mip);
}
void Texture2DArray_SetPixels32(MonoObject* self, MonoArray* colors, int slice, int mip)
{
    ReadableOrRaise<Texture2DArray>(self).SetPixels32(int(scripting_array_length_safe(colors)),
                                                      ElementsOrNull<ColorRGBA32>(colors), slice, mip);
}
// Returns one slice at one level. Only the mip enters the size, because all slices of a level have
// the same sides; the slice merely selects which one is read.
MonoArray* Texture2DArray_GetPixels(MonoObject* self, int slice, int mip)
{
    Texture2DArray& texture = ReadableOrRaise<Texture2DArray>(self);
    const uint64_t count = SliceLevelCount(texture, mip);
    MonoArray* colors = NewEngineValueArray("Color", int(sizeof(ColorRGBAf)), count);
    // Unlike Texture3D's version, this GetPixels also takes the buffer's length. It is the count
    // the array was created with, so length and buffer agree by construction.
    texture.GetPixels(int(count), ResultElements<ColorRGBAf>(colors, count), slice, mip);
    return colors;
}
// Color32 form of Texture2DArray_GetPixels, with the same sizing by slice.
MonoArray* Texture2DArray_GetPixels32(MonoObject* self, int slice, int mip)
{
    Texture2DArray& texture = ReadableOrRaise<Texture2DArray>(self);
    const uint64_t count = SliceLevelCount(texture, mip);
    MonoArray* colors = NewEngineValueArray("Color32", int(sizeof(ColorRGBA32)), count);
    texture.GetPixels32(int(count), ResultElements<ColorRGBA32>(colors, count), slice, mip);
    return colors;
}

// ---- CubemapArray

int CubemapArray_get_cubemapCount(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<CubemapArray>(self).GetCubemapCount();
}
int CubemapArray_get_format(MonoObject* self)
{
    return int(ResolveEngineObjectOrRaise<CubemapArray>(self).GetFormat());
}
void CubemapArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyStack<CubemapArray>(self, updateMipmaps, makeNoLongerReadable);
}
// The face size is passed as width and height, so faces are square as in Cubemap. The count given
// to InitTexture is in whole cubemaps, not faces, and get_cubemapCount answers in the same unit.
void CubemapArray_Internal_Create(MonoObject* wrapper, int faceSize, int cubemapCount, int format, bool mipmap,
                                  bool linear)
{
    CubemapArray* texture = NewTexture<CubemapArray>();
    if (!texture->InitTexture(faceSize, faceSize, cubemapCount, TextureFormat(format), mipmap))
        RefuseCreation(texture, "Failed to create cubemap array texture because of invalid parameters.");
    // Same mapping and same place as for Texture2DArray: after a successful InitTexture and before
    // the awake call inside Connect.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    Connect(wrapper, texture);
}
// Face and index together select one layer: index picks the cubemap, face the side of it. The cast
// to CubemapFace only changes the type and checks no range, so an integer outside the enumeration
// is passed on as it is.
void CubemapArray_SetPixels(MonoObject* self, MonoArray* colors, int face, int index, int mip)
{
    ReadableOrRaise<CubemapArray>(self).SetPixels(int(scripting_array_length_safe(colors)),
                                                  ElementsOrNull<ColorRGBAf>(colors), CubemapFace(face), index, mip);
}
void CubemapArray_SetPixels32(MonoObject* self, MonoArray* colors, int face, int index, int mip)
{
    ReadableOrRaise<CubemapArray>(self).SetPixels32(int(scripting_array_length_safe(colors)),
                                                    ElementsOrNull<ColorRGBA32>(colors), CubemapFace(face), index, mip);
}
// Returns one face of one cubemap at one level. SliceLevelCount is enough because a face is a
// single layer: sides of 32 give 1024 colours, not six times that.
MonoArray* CubemapArray_GetPixels(MonoObject* self, int face, int index, int mip)
{
    CubemapArray& texture = ReadableOrRaise<CubemapArray>(self);
    const uint64_t count = SliceLevelCount(texture, mip);
    MonoArray* colors = NewEngineValueArray("Color", int(sizeof(ColorRGBAf)), count);
    texture.GetPixels(int(count), ResultElements<ColorRGBAf>(colors, count), CubemapFace(face), index, mip);
    return colors;
}
// Color32 form of CubemapArray_GetPixels; the count again covers a single face.
MonoArray* CubemapArray_GetPixels32(MonoObject* self, int face, int index, int mip)
{
    CubemapArray& texture = ReadableOrRaise<CubemapArray>(self);
    const uint64_t count = SliceLevelCount(texture, mip);
    MonoArray* colors = NewEngineValueArray("Color32", int(sizeof(ColorRGBA32)), count);
    texture.GetPixels32(int(count), ResultElements<ColorRGBA32>(colors, count), CubemapFace(face), index, mip);
    return colors;
}

// ---- SparseTexture

SparseTexture& Sparse(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<SparseTexture>(self);
}
int SparseTexture_get_tileWidth(MonoObject* self)
{
    return Sparse(self).GetTileWidth();
}
int SparseTexture_get_tileHeight(MonoObject* self)
{
    return Sparse(self).GetTileHeight();
}
bool SparseTexture_get_isCreated(MonoObject* self)
{
    return Sparse(self).IsCreated();
}
// Here linear goes straight into InitTexture, so no SetStoredColorSpace step follows. The mip
// count is a number chosen by the script, where the other creators take a bool.
void SparseTexture_Internal_Create(MonoObject* wrapper, int width, int height, int format, int mipCount, bool linear)
{
    SparseTexture* texture = NewTexture<SparseTexture>();
    if (!texture->InitTexture(width, height, TextureFormat(format), mipCount, linear))
    {
        // Only this creator awakens a texture that failed to initialise, and it does so just
        // before RefuseCreation destroys it. No wrapper is connected on this path, so scripts
        // never hold the awakened object.
        texture->AwakeFromLoad(kAwakeFromScriptCreation);
        RefuseCreation(texture, "Failed to create sparse texture because of invalid parameters.");
    }
    Connect(wrapper, texture);
}
// Uploads one tile from Color32 elements. The sparse calls take the pointer first and the length
// second, the opposite of the SetPixels calls above, so arguments must not be copied from one to
// the other unchanged.
void SparseTexture_UpdateTile(MonoObject* self, int tileX, int tileY, int mip, MonoArray* colors)
{
    Sparse(self).UploadTileColor32(tileX, tileY, mip, ElementsOrNull<ColorRGBA32>(colors),
                                   scripting_array_length_safe(colors));
}
// Takes the tile's data as bytes, so the length counts bytes and not pixels. An empty array
// becomes nullptr and 0, which is the very call SparseTexture_UnloadTile makes: passing no bytes
// unloads the tile.
void SparseTexture_UpdateTileRaw(MonoObject* self, int tileX, int tileY, int mip, MonoArray* bytes)
{
    Sparse(self).UploadTile(tileX, tileY, mip, ElementsOrNull<uint8_t>(bytes), scripting_array_length_safe(bytes));
}
// There is no separate unload method: an upload with no data stands for it, addressed by the same
// tile position and mip as the upload.
void SparseTexture_UnloadTile(MonoObject* self, int tileX, int tileY, int mip)
{
    Sparse(self).UploadTile(tileX, tileY, mip, nullptr, 0);
}

// Names under which scripts reach the functions, paired by position with the table below: entry 9,
// counting from 0, is Texture3D::get_depth in both. There are 40 calls and a closing null. A new
// call needs its entry at the same place in both tables, before the null; a shift in one of them
// would bind every later name to a wrong function.
const char* const s_TextureStack_IcallNames[] = {"TavloEngine.Cubemap::INTERNAL_CALL_SetPixel",
                                                 "TavloEngine.Cubemap::INTERNAL_CALL_GetPixel",
                                                 "TavloEngine.Cubemap::GetPixels",
                                                 "TavloEngine.Cubemap::SetPixels",
                                                 "TavloEngine.Cubemap::get_mipmapCount",
                                                 "TavloEngine.Cubemap::Apply",
                                                 "TavloEngine.Cubemap::get_format",
                                                 "TavloEngine.Cubemap::Internal_Create",
                                                 "TavloEngine.Cubemap::SmoothEdges",
                                                 "TavloEngine.Texture3D::get_depth",
                                                 "TavloEngine.Texture3D::GetPixels",
                                                 "TavloEngine.Texture3D::GetPixels32",
                                                 "TavloEngine.Texture3D::SetPixels",
                                                 "TavloEngine.Texture3D::SetPixels32",
                                                 "TavloEngine.Texture3D::Apply",
                                                 "TavloEngine.Texture3D::get_format",
                                                 "TavloEngine.Texture3D::Internal_Create",
                                                 "TavloEngine.Texture2DArray::get_depth",
                                                 "TavloEngine.Texture2DArray::get_format",
                                                 "TavloEngine.Texture2DArray::Apply",
                                                 "TavloEngine.Texture2DArray::Internal_Create",
                                                 "TavloEngine.Texture2DArray::SetPixels",
                                                 "TavloEngine.Texture2DArray::SetPixels32",
                                                 "TavloEngine.Texture2DArray::GetPixels",
                                                 "TavloEngine.Texture2DArray::GetPixels32",
                                                 "TavloEngine.CubemapArray::get_cubemapCount",
                                                 "TavloEngine.CubemapArray::get_format",
                                                 "TavloEngine.CubemapArray::Apply",
                                                 "TavloEngine.CubemapArray::Internal_Create",
                                                 "TavloEngine.CubemapArray::SetPixels",
                                                 "TavloEngine.CubemapArray::SetPixels32",
                                                 "TavloEngine.CubemapArray::GetPixels",
                                                 "TavloEngine.CubemapArray::GetPixels32",
                                                 "TavloEngine.SparseTexture::get_tileWidth",
                                                 "TavloEngine.SparseTexture::get_tileHeight",
                                                 "TavloEngine.SparseTexture::get_isCreated",
                                                 "TavloEngine.SparseTexture::Internal_Create",
                                                 "TavloEngine.SparseTexture::UpdateTile",
                                                 "TavloEngine.SparseTexture::UpdateTileRaw",
                                                 "TavloEngine.SparseTexture::UnloadTile",
                                                 nullptr};

// The cast to const void* drops each signature, so the compiler cannot compare a function with its
// script declaration. Parameter order and types have to be kept equal to the managed side by hand.
const void* const s_TextureStack_IcallFuncs[] = {reinterpret_cast<const void*>(&Cubemap_INTERNAL_CALL_SetPixel),
                                                 reinterpret_cast<const void*>(&Cubemap_INTERNAL_CALL_GetPixel),
                                                 reinterpret_cast<const void*>(&Cubemap_GetPixels),
                                                 reinterpret_cast<const void*>(&Cubemap_SetPixels),
                                                 reinterpret_cast<const void*>(&Cubemap_get_mipmapCount),
                                                 reinterpret_cast<const void*>(&Cubemap_Apply),
                                                 reinterpret_cast<const void*>(&Cubemap_get_format),
                                                 reinterpret_cast<const void*>(&Cubemap_Internal_Create),
                                                 reinterpret_cast<const void*>(&Cubemap_SmoothEdges),
                                                 reinterpret_cast<const void*>(&Texture3D_get_depth),
                                                 reinterpret_cast<const void*>(&Texture3D_GetPixels),
                                                 reinterpret_cast<const void*>(&Texture3D_GetPixels32),
                                                 reinterpret_cast<const void*>(&Texture3D_SetPixels),
                                                 reinterpret_cast<const void*>(&Texture3D_SetPixels32),
                                                 reinterpret_cast<const void*>(&Texture3D_Apply),
                                                 reinterpret_cast<const void*>(&Texture3D_get_format),
                                                 reinterpret_cast<const void*>(&Texture3D_Internal_Create),
                                                 reinterpret_cast<const void*>(&Texture2DArray_get_depth),
                                                 reinterpret_cast<const void*>(&Texture2DArray_get_format),
                                                 reinterpret_cast<const void*>(&Texture2DArray_Apply),
                                                 reinterpret_cast<const void*>(&Texture2DArray_Internal_Create),
                                                 reinterpret_cast<const void*>(&Texture2DArray_SetPixels),
                                                 reinterpret_cast<const void*>(&Texture2DArray_SetPixels32),
                                                 reinterpret_cast<const void*>(&Texture2DArray_GetPixels),
                                                 reinterpret_cast<const void*>(&Texture2DArray_GetPixels32),
                                                 reinterpret_cast<const void*>(&CubemapArray_get_cubemapCount),
                                                 reinterpret_cast<const void*>(&CubemapArray_get_format),
                                                 reinterpret_cast<const void*>(&CubemapArray_Apply),
                                                 reinterpret_cast<const void*>(&CubemapArray_Internal_Create),
                                                 reinterpret_cast<const void*>(&CubemapArray_SetPixels),
                                                 reinterpret_cast<const void*>(&CubemapArray_SetPixels32),
                                                 reinterpret_cast<const void*>(&CubemapArray_GetPixels),
                                                 reinterpret_cast<const void*>(&CubemapArray_GetPixels32),
                                                 reinterpret_cast<const void*>(&SparseTexture_get_tileWidth),
                                                 reinterpret_cast<const void*>(&SparseTexture_get_tileHeight),
                                                 reinterpret_cast<const void*>(&SparseTexture_get_isCreated),
                                                 reinterpret_cast<const void*>(&SparseTexture_Internal_Create),
                                                 reinterpret_cast<const void*>(&SparseTexture_UpdateTile),
                                                 reinterpret_cast<const void*>(&SparseTexture_UpdateTileRaw),
                                                 reinterpret_cast<const void*>(&SparseTexture_UnloadTile),
                                                 nullptr};

} // namespace

// The only part of the bindings above with external linkage; everything else sits in the unnamed
// namespace and is reached through the addresses in the table. Both tables are static, so they
// stay valid for the whole run.
void RegisterTextureStackInternalCalls()
{
    RegisterInternalCallArrays(s_TextureStack_IcallNames, s_TextureStack_IcallFuncs);
}
