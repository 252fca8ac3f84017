// Internal calls of TavloEngine.Camera: a camera's settings, matrices, stereo state and point
// conversions as scripts read and change them. The camera lists, on-demand rendering, command
// buffers and picking are registered in their table places but raise the engine exception until
// this player has them.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/CameraPickingBindings.h"
#include "Runtime/Bindings/ManagedMatrix.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Length of the per-layer distance array in both directions. The exception text in the setter
// spells the number out by itself and would have to change along with it.
constexpr int kLayerCount = 32;
// Sizes the local result and sets the smallest array a script may pass for the corners; that
// exception text also carries its own 4.
constexpr int kFrustumCornerCount = 4;

// A wrapper without a native camera raises here and does not return. The calls that convert a
// script string therefore resolve the camera in a statement of its own first, since unwinding
// would skip the string's destructor.
Camera& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Camera>(self);
}

// Scripts hand flags over as one byte; any non-zero byte means set.
bool Flag(uint8_t value)
{
    // Taking the byte as uint8_t matters: a bool parameter holding 2 would be undefined, whereas
    // the comparison turns 2 into true just like 1.
    return value != 0;
}

// ---- stored settings and settings behind camera operations

float Camera_get_fieldOfView(MonoObject* self)
{
    // The pattern of most calls below: resolve the camera, then forward once. Out-of-range values
    // are not judged here, so any limits on a setting belong in Camera.
    return Self(self).GetFov();
}
void Camera_set_fieldOfView(MonoObject* self, float value)
{
    Self(self).SetFov(value);
}
float Camera_get_nearClipPlane(MonoObject* self)
{
    return Self(self).GetNear();
}
void Camera_set_nearClipPlane(MonoObject* self, float value)
{
    Self(self).SetNear(value);
}
float Camera_get_farClipPlane(MonoObject* self)
{
    return Self(self).GetFar();
}
void Camera_set_farClipPlane(MonoObject* self, float value)
{
    Self(self).SetFar(value);
}
// Gives the path as it was set on the camera. The path worked out for rendering comes from
// actualRenderingPath and may differ from it.
int Camera_get_renderingPath(MonoObject* self)
{
    return Self(self).GetRenderingPath();
}
void Camera_set_renderingPath(MonoObject* self, int value)
{
    Self(self).SetRenderingPath(value);
}
// Calculated at the time of the call rather than read back from the setter, which is why this
// property has no setter of its own.
int Camera_get_actualRenderingPath(MonoObject* self)
{
    return Self(self).CalculateRenderingPath();
}
// Asks whether HDR is in use by calculation, while the setter below only passes on the wish. A
// script that sets true need not read true back.
bool Camera_get_hdr(MonoObject* self)
{
    return Self(self).CalculateUsingHDR();
}
void Camera_set_hdr(MonoObject* self, uint8_t value)
{
    Self(self).SetHDR(Flag(value));
}

// Copies the warnings into a new managed string array. A camera without warnings gives an array of
// length 0, not null.
MonoArray* Camera_GetHDRWarnings(MonoObject* self)
{
    // The camera is resolved before the vector exists, so a raise for a destroyed camera leaves no
    // vector behind undestroyed.
    const std::vector<std::string> warnings = Self(self).GetHDRWarnings();
    // The elements are references to strings, so the element size is that of a pointer, not of a
    // string's contents.
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
            reinterpret_cast<MonoObject*>(MonoStringNewLength(warnings[i].c_str(), int(warnings[i].size())));
    return array;
}

float Camera_get_orthographicSize(MonoObject* self)
{
    return Self(self).GetOrthographicSize();
}
void Camera_set_orthographicSize(MonoObject* self, float value)
{
    Self(self).SetOrthographicSize(value);
}
bool Camera_get_orthographic(MonoObject* self)
{
    return Self(self).GetOrthographic();
}
// Like the other on/off setters, takes the script's byte and normalises it with Flag before the
// camera sees a bool.
void Camera_set_orthographic(MonoObject* self, uint8_t value)
{
    Self(self).SetOrthographic(Flag(value));
}
int Camera_get_opaqueSortMode(MonoObject* self)
{
    return Self(self).GetOpaqueSortMode();
}
void Camera_set_opaqueSortMode(MonoObject* self, int value)
{
    Self(self).SetOpaqueSortMode(value);
}
int Camera_get_transparencySortMode(MonoObject* self)
{
    return Self(self).GetTransparencySortMode();
}
void Camera_set_transparencySortMode(MonoObject* self, int value)
{
    Self(self).SetTransparencySortMode(value);
}
float Camera_get_depth(MonoObject* self)
{
    return Self(self).GetDepth();
}
void Camera_set_depth(MonoObject* self, float value)
{
    Self(self).SetDepth(value);
}
float Camera_get_aspect(MonoObject* self)
{
    return Self(self).GetAspect();
}
// Sets an explicit aspect; ResetAspect is the call that takes such a value back.
void Camera_set_aspect(MonoObject* self, float value)
{
    Self(self).SetAspect(value);
}
// The mask is 32 bits, one for each layer, and the cast keeps the bit pattern. With all layers
// set, 0xFFFFFFFF reaches the script as -1.
int Camera_get_cullingMask(MonoObject* self)
{
    return int(Self(self).GetCullingMask());
}
// The reverse cast: a script's -1 becomes 0xFFFFFFFF, all layers, and 1 << 31, negative as an int,
// becomes the single top bit.
void Camera_set_cullingMask(MonoObject* self, int value)
{
    Self(self).SetCullingMask(unsigned(value));
}
// Belongs to no camera, so there is no self to resolve and nothing that can raise. With 32 layers
// counted from 0, 31 is the last one.
int Camera_get_PreviewCullingLayer()
{
    return 31;
}
// Converted like the culling mask, with the bits unchanged and the top bit showing as the sign.
int Camera_get_eventMask(MonoObject* self)
{
    return int(Self(self).GetEventMask());
}
void Camera_set_eventMask(MonoObject* self, int value)
{
    Self(self).SetEventMask(unsigned(value));
}

// Structs are not returned but written through an address the script side provides. If the camera
// is gone, the raise comes before the write and the target keeps its old contents.
void Camera_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* out)
{
    *out = Self(self).GetBackgroundColor();
}
// The value comes in by address too and is read on the spot, so the pointer must not be null.
void Camera_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf* value)
{
    Self(self).SetBackgroundColor(*value);
}
// The normalized rectangle, set and read in its own pair of calls; pixelRect below expresses the
// viewport in pixels.
void Camera_INTERNAL_get_rect(MonoObject* self, Rectf* out)
{
    *out = Self(self).GetNormalizedViewportRect();
}
void Camera_INTERNAL_set_rect(MonoObject* self, const Rectf* value)
{
    Self(self).SetNormalizedViewportRect(*value);
}
void Camera_INTERNAL_get_pixelRect(MonoObject* self, Rectf* out)
{
    *out = Self(self).GetCameraRect(true);
}
// Goes to the camera's screen viewport setter, while the matching getter reads through
// GetCameraRect. The two directions take different routes, so check both when changing either.
void Camera_INTERNAL_set_pixelRect(MonoObject* self, const Rectf* value)
{
    Self(self).SetScreenViewportRect(*value);
}

// Scripts receive the texture's managed wrapper, not the native pointer.
MonoObject* Camera_get_targetTexture(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetTargetTexture());
}

// Unlike the camera, the texture is optional: no exception is raised here for one without a native
// object, and the null pointer is passed on to SetTargetTexture.
void Camera_set_targetTexture(MonoObject* self, MonoObject* texture)
{
    // Resolving the camera first means that a destroyed camera raises before the texture argument
    // is looked at.
    Camera& camera = Self(self);
    camera.SetTargetTexture(dynamic_pptr_cast<RenderTexture>(Scripting::GetCachedPtrFromScriptingWrapper(texture)));
}

// One colour buffer is the array case with a count of 1: color points at a single buffer, so the
// camera needs just one entry point for both calls.
void Camera_SetTargetBuffersImpl(MonoObject* self, const ScriptingRenderBuffer* color,
                                 const ScriptingRenderBuffer* depth)
{
    Self(self).SetTargetBuffersScript(1, color, depth);
}

// Sets several colour buffers with one shared depth buffer. The array's elements lie one after the
// other, so a pointer to the first and the count describe them all.
void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* colors, const ScriptingRenderBuffer* depth)
{
    // The count is judged before the camera: a bad array on a destroyed camera logs, not raises.
    const uint32_t count = scripting_array_length_safe(colors);
    // Accepts 1 up to kMaxColorTargets. The lower bound matters for the code below, which takes
    // the address of element 0: an empty array has none.
    if (count < 1 || count > uint32_t(Camera::kMaxColorTargets))
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    Camera& camera = Self(self);
    // The pointer leads into the managed array itself, without a copy made here. The cast to int
    // cannot overflow, because the count was limited above.
    camera.SetTargetBuffersScript(int(count),
                                  static_cast<const ScriptingRenderBuffer*>(
                                      scripting_array_element_ptr(colors, 0, sizeof(ScriptingRenderBuffer))),
                                  depth);
}

// Width of the integer viewport rectangle. It can differ from the width in pixelRect, which is a
// float rectangle obtained by another route.
int Camera_get_pixelWidth(MonoObject* self)
{
    return Self(self).GetScreenViewportRectInt().width;
}
int Camera_get_pixelHeight(MonoObject* self)
{
    return Self(self).GetScreenViewportRectInt().height;
}

// ---- matrices

void Camera_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, void* out)
{
    // Matrices cross to scripts as untyped memory; WriteManagedMatrix and ReadManagedMatrix are
    // the one pair of helpers that know the layout on the managed side.
    WriteManagedMatrix(out, Self(self).GetCameraToWorldMatrix());
}
void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, void* out)
{
    WriteManagedMatrix(out, Self(self).GetWorldToCameraMatrix());
}
// Replaces the view matrix with the script's own; ResetWorldToCameraMatrix is the call that undoes
// it.
void Camera_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const void* value)
{
    Self(self).SetWorldToCameraMatrix(ReadManagedMatrix(value));
}
void Camera_INTERNAL_CALL_ResetWorldToCameraMatrix(MonoObject* self)
{
    Self(self).ResetWorldToCameraMatrix();
}
void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, void* out)
{
    WriteManagedMatrix(out, Self(self).GetProjectionMatrix());
}
// Sets the matrix that getProjectionMatrix returns, which is also the starting point of
// CalculateObliqueMatrix. ResetProjectionMatrix is its counterpart.
void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const void* value)
{
    Self(self).SetProjectionMatrix(ReadManagedMatrix(value));
}
// Kept as a matrix separate from projectionMatrix, with a getter and setter of its own; this call
// does not derive one from the other.
void Camera_INTERNAL_get_nonJitteredProjectionMatrix(MonoObject* self, void* out)
{
    WriteManagedMatrix(out, Self(self).GetNonJitteredProjectionMatrix());
}
void Camera_INTERNAL_set_nonJitteredProjectionMatrix(MonoObject* self, const void* value)
{
    Self(self).SetNonJitteredProjectionMatrix(ReadManagedMatrix(value));
}
bool Camera_get_useJitteredProjectionMatrixForTransparentRendering(MonoObject* self)
{
    return Self(self).GetUseJitteredProjectionMatrixForTransparentRendering();
}
void Camera_set_useJitteredProjectionMatrixForTransparentRendering(MonoObject* self, uint8_t value)
{
    Self(self).SetUseJitteredProjectionMatrixForTransparentRendering(Flag(value));
}
void Camera_INTERNAL_CALL_ResetProjectionMatrix(MonoObject* self)
{
    Self(self).ResetProjectionMatrix();
}
// Field of view, aspect and projection each have a reset of their own, so a script can take back
// one override and leave the others to the camera.
void Camera_INTERNAL_CALL_ResetAspect(MonoObject* self)
{
    Self(self).ResetAspect();
}
void Camera_INTERNAL_CALL_ResetFieldOfView(MonoObject* self)
{
    Self(self).ResetFieldOfView();
}
// Read-only for scripts: there is no matching setter in the tables.
void Camera_INTERNAL_get_velocity(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetVelocity();
}
// The native getter's result needs a cast to int, whereas the setter takes the script's int as it
// comes, without a range test here.
int Camera_get_clearFlags(MonoObject* self)
{
    return int(Self(self).GetClearFlags());
}
void Camera_set_clearFlags(MonoObject* self, int value)
{
    Self(self).SetClearFlags(value);
}

// ---- stereo

bool Camera_get_stereoEnabled(MonoObject* self)
{
    // Asked again by stereoActiveEye below, which answers mono when this is false.
    return Self(self).GetStereoEnabled();
}
float Camera_get_stereoSeparation(MonoObject* self)
{
    return Self(self).GetStereoSeparation();
}
void Camera_set_stereoSeparation(MonoObject* self, float value)
{
    Self(self).SetStereoSeparation(value);
}
float Camera_get_stereoConvergence(MonoObject* self)
{
    return Self(self).GetStereoConvergence();
}
void Camera_set_stereoConvergence(MonoObject* self, float value)
{
    Self(self).SetStereoConvergence(value);
}
// Passed through as a plain number in both directions; no check here ties it to a known camera
// type.
int Camera_get_cameraType(MonoObject* self)
{
    return Self(self).GetCameraType();
}
void Camera_set_cameraType(MonoObject* self, int value)
{
    Self(self).SetCameraType(value);
}
bool Camera_get_stereoMirrorMode(MonoObject* self)
{
    return Self(self).GetStereoMirrorMode();
}
void Camera_set_stereoMirrorMode(MonoObject* self, uint8_t value)
{
    Self(self).SetStereoMirrorMode(Flag(value));
}

// Shared by the view and projection getters. Element 0 is the left eye and element 1 the right,
// the same numbers the single-eye calls take as their eye argument.
MonoArray* NewMatrixPair(const Matrix4x4f& left, const Matrix4x4f& right)
{
    // The element size is that of the native matrix, so the managed matrix must be just as large:
    // 16 floats, 64 bytes, which puts the right eye 64 bytes after the left.
    MonoArray* array = scripting_array_new(GetCoreScriptingClasses().matrix4x4, sizeof(Matrix4x4f), 2);
    // Matrices hold plain floats and no references, so a raw copy into the managed array is
    // enough.
    memcpy(scripting_array_element_ptr(array, 0, sizeof(Matrix4x4f)), left.m_Data, sizeof(Matrix4x4f));
    memcpy(scripting_array_element_ptr(array, 1, sizeof(Matrix4x4f)), right.m_Data, sizeof(Matrix4x4f));
    return array;
}

// Both matrices are fetched before the array is allocated, because they are arguments to the
// helper; a destroyed camera raises before anything is created.
MonoArray* Camera_GetStereoViewMatrices(MonoObject* self)
{
    const Camera& camera = Self(self);
    return NewMatrixPair(camera.GetStereoViewMatrix(0), camera.GetStereoViewMatrix(1));
}
// The single-eye form writes into the caller's matrix and allocates nothing, which suits scripts
// that ask each frame better than the array does.
void Camera_INTERNAL_CALL_GetStereoViewMatrix(MonoObject* self, int eye, void* out)
{
    WriteManagedMatrix(out, Self(self).GetStereoViewMatrix(eye));
}
// Which eye or eyes the camera is meant for, a setting; stereoActiveEye is the state of the device
// at the moment.
int Camera_get_stereoTargetEye(MonoObject* self)
{
    return Self(self).GetTargetEye();
}
void Camera_set_stereoTargetEye(MonoObject* self, int value)
{
    Self(self).SetTargetEye(value);
}
// Equal to two single-eye calls, left as 0 and then right as 1, but the camera is resolved once,
// before either matrix changes, so a raise cannot leave just one eye set.
void Camera_INTERNAL_CALL_SetStereoViewMatrices(MonoObject* self, const void* left, const void* right)
{
    Camera& camera = Self(self);
    camera.SetStereoViewMatrix(0, ReadManagedMatrix(left));
    camera.SetStereoViewMatrix(1, ReadManagedMatrix(right));
}
// The eye number is handed on as given; use 0 for left and 1 for right, as in the pair calls.
void Camera_INTERNAL_CALL_SetStereoViewMatrix(MonoObject* self, int eye, const void* matrix)
{
    Self(self).SetStereoViewMatrix(eye, ReadManagedMatrix(matrix));
}
// One reset for the view matrices of both eyes; the projection matrices have a separate one.
void Camera_ResetStereoViewMatrices(MonoObject* self)
{
    Self(self).ResetStereoViewMatrices();
}
// Same shape as GetStereoViewMatrices: index 0 left, index 1 right, in a new array on each call.
MonoArray* Camera_GetStereoProjectionMatrices(MonoObject* self)
{
    const Camera& camera = Self(self);
    return NewMatrixPair(camera.GetStereoProjectionMatrix(0), camera.GetStereoProjectionMatrix(1));
}
void Camera_INTERNAL_CALL_GetStereoProjectionMatrix(MonoObject* self, int eye, void* out)
{
    WriteManagedMatrix(out, Self(self).GetStereoProjectionMatrix(eye));
}
void Camera_INTERNAL_CALL_SetStereoProjectionMatrix(MonoObject* self, int eye, const void* matrix)
{
    Self(self).SetStereoProjectionMatrix(eye, ReadManagedMatrix(matrix));
}
// Follows the order of the view version, and likewise resolves the camera once ahead of both
// writes.
void Camera_INTERNAL_CALL_SetStereoProjectionMatrices(MonoObject* self, const void* left, const void* right)
{
    Camera& camera = Self(self);
    camera.SetStereoProjectionMatrix(0, ReadManagedMatrix(left));
    camera.SetStereoProjectionMatrix(1, ReadManagedMatrix(right));
}
int Camera_get_stereoActiveEye(MonoObject* self)
{
    // Self comes first, so a destroyed camera raises even when there is no device. The device test
    // has to precede GetGfxDevice below, which is used without a check of its own.
    if (!Self(self).GetStereoEnabled() || !IsGfxDevice())
        return kMonoOrStereoscopicEyeMono;
    // The answer belongs to the device, not to this camera: two stereo cameras asked at the same
    // moment get the same eye.
    return int(GetGfxDevice().GetStereoActiveEye());
}

// Fills the caller's array instead of returning a new one. With an array of 6, elements 0 to 3 are
// written and 4 and 5 keep their contents.
void Camera_INTERNAL_CALL_CalculateFrustumCornersInternal(MonoObject* self, const Rectf* viewport, float z, int eye,
                                                          MonoArray* corners)
{
    // Four corners are written: a shorter array is refused before anything is touched.
    if (scripting_array_length_safe(corners) < uint32_t(kFrustumCornerCount))
        Scripting::RaiseArgumentException("outCorners minimum size is 4");
    const Camera& camera = Self(self);
    // The corners are worked out in a local array, and the managed one is written in a single copy
    // once all four exist.
    Vector3f result[kFrustumCornerCount];
    camera.CalculateViewportRayVectors(*viewport, z, eye, result);
    // sizeof(result) covers the whole local array, four vectors, and the length test above
    // guarantees the room for them.
    memcpy(scripting_array_element_ptr(corners, 0, sizeof(Vector3f)), result, sizeof(result));
}

// Counterpart of the two projection setters above, for both eyes at once.
void Camera_ResetStereoProjectionMatrices(MonoObject* self)
{
    Self(self).ResetStereoProjectionMatrices();
}
// A display number forwarded both ways without a range test here.
int Camera_get_targetDisplay(MonoObject* self)
{
    return Self(self).GetTargetDisplay();
}
void Camera_set_targetDisplay(MonoObject* self, int value)
{
    Self(self).SetTargetDisplay(value);
}

// ---- point conversions

void Camera_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, const Vector3f* point, Vector3f* out)
{
    *out = Self(self).WorldToScreenPoint(*point);
}
// The conversions share one form: read the point by address, convert, write the result by address.
// The right side is complete before the write, so a raise for a destroyed camera leaves the output
// as it was.
void Camera_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, const Vector3f* point, Vector3f* out)
{
    *out = Self(self).WorldToViewportPoint(*point);
}
// Here z counts as well as x and y: the whole vector is passed on, unlike in the two ray calls
// below.
void Camera_INTERNAL_CALL_ViewportToWorldPoint(MonoObject* self, const Vector3f* point, Vector3f* out)
{
    *out = Self(self).ViewportToWorldPoint(*point);
}
void Camera_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f* point, Vector3f* out)
{
    *out = Self(self).ScreenToWorldPoint(*point);
}
void Camera_INTERNAL_CALL_ScreenToViewportPoint(MonoObject* self, const Vector3f* point, Vector3f* out)
{
    *out = Self(self).ScreenToViewportPoint(*point);
}
void Camera_INTERNAL_CALL_ViewportToScreenPoint(MonoObject* self, const Vector3f* point, Vector3f* out)
{
    *out = Self(self).ViewportToScreenPoint(*point);
}
// A ray needs only a position on the viewport, so z is dropped: (0.5, 0.5, 7) and (0.5, 0.5, 0)
// give the same ray.
void Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector3f* point, Ray* out)
{
    *out = Self(self).ViewportPointToRay(Vector2f(point->x, point->y));
}
// Drops z in the same way; x and y are in screen units here instead of viewport units.
void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f* point, Ray* out)
{
    *out = Self(self).ScreenPointToRay(Vector2f(point->x, point->y));
}

// ---- culling

bool Camera_get_useOcclusionCulling(MonoObject* self)
{
    return Self(self).GetOcclusionCulling();
}
void Camera_set_useOcclusionCulling(MonoObject* self, uint8_t value)
{
    Self(self).SetOcclusionCulling(Flag(value));
}
// The matrix used for culling has its own getter, setter and reset, so a script can cull with a
// volume other than the one it renders with.
void Camera_INTERNAL_get_cullingMatrix(MonoObject* self, void* out)
{
    WriteManagedMatrix(out, Self(self).GetCullingMatrix());
}
void Camera_INTERNAL_set_cullingMatrix(MonoObject* self, const void* value)
{
    Self(self).SetCullingMatrix(ReadManagedMatrix(value));
}
void Camera_INTERNAL_CALL_ResetCullingMatrix(MonoObject* self)
{
    Self(self).ResetCullingMatrix();
}

// Returns a fresh copy of the distances. Changing an element in a script has no effect on the
// camera until the array is assigned back through the setter.
MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    const Camera& camera = Self(self);
    // The element class is the runtime's single-precision float, matching sizeof(float). A double
    // array would have a different stride, and the copy below would fill it wrongly.
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().floatSingle, sizeof(float), kLayerCount);
    // Copies 32 floats, 128 bytes, in one go; the camera's own array must therefore hold at least
    // kLayerCount entries.
    memcpy(scripting_array_element_ptr(array, 0, sizeof(float)), camera.GetLayerCullDistances(),
           kLayerCount * sizeof(float));
    return array;
}

void Camera_set_layerCullDistances(MonoObject* self, MonoArray* distances)
{
    // The array is judged before the camera, so a wrong array on a destroyed camera names the array.
    if (distances == nullptr)
        Scripting::RaiseNullException("(null)");
    // Neither shorter nor longer arrays pass: 31 and 33 entries both raise. The camera receives a
    // bare pointer without a length, so this is the place where the size is assured.
    if (scripting_array_length(distances) != uint32_t(kLayerCount))
        Scripting::RaiseMonoException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    // Self runs only now, after both array checks. The pointer leads to element 0 of the managed
    // array, with the other 31 distances right behind it.
    Self(self).SetLayerCullDistances(
        static_cast<const float*>(scripting_array_element_ptr(distances, 0, sizeof(float))));
}

bool Camera_get_layerCullSpherical(MonoObject* self)
{
    return Self(self).GetLayerCullSpherical();
}
void Camera_set_layerCullSpherical(MonoObject* self, uint8_t value)
{
    Self(self).SetLayerCullSpherical(Flag(value));
}
// The mode goes through as a plain int in both directions, so flags combined in a script arrive
// combined.
int Camera_get_depthTextureMode(MonoObject* self)
{
    return Self(self).GetDepthTextureMode();
}
void Camera_set_depthTextureMode(MonoObject* self, int value)
{
    Self(self).SetDepthTextureMode(value);
}
bool Camera_get_clearStencilAfterLightingPass(MonoObject* self)
{
    return Self(self).GetClearStencilAfterLightingPass();
}
void Camera_set_clearStencilAfterLightingPass(MonoObject* self, uint8_t value)
{
    Self(self).SetClearStencilAfterLightingPass(Flag(value));
}

// Zero has its own answer, 0, which standard sign helpers such as copysign do not give. A NaN
// fails both comparisons and also ends up as 0.
float SignOf(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

// Bends the projection so that its near plane becomes the given plane, expressed in camera space.
// Only the third row changes, so x, y and w of a projected point stay as they were. The camera
// keeps its own projection; the result goes to out alone.
void Camera_INTERNAL_CALL_CalculateObliqueMatrix(MonoObject* self, const Vector4f* plane, void* out)
{
    // Held as a copy, because its fourth row is still read while the third row of the result is
    // being replaced.
    const Matrix4x4f projection = Self(self).GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(projection.m_Data, inverse.m_Data);
    // The clip-space corner on the far side that lies furthest along the plane's direction. A
    // plane with x = -0.2 and y = 0 gives (-1, 0, 1, 1).
    const float corner[4] = {SignOf(plane->x), SignOf(plane->y), 1.0f, 1.0f};
    float q[4];
    // Multiplies the inverse projection by the corner, which takes the corner back from clip space
    // to camera space, where the plane is given.
    for (int row = 0; row < 4; ++row)
    {
        q[row] = 0.0f;
        for (int column = 0; column < 4; ++column)
            q[row] += inverse.Get(row, column) * corner[column];
    }
    // How far the corner lies from the plane, in the plane's own units; the plane does not need to
    // be normalised, since its length cancels out in the scale.
    const float dot = plane->x * q[0] + plane->y * q[1] + plane->z * q[2] + plane->w * q[3];
    Matrix4x4f result = projection;
    // A plane through the far corner gives no finite scale: the projection stays as it is.
    if (dot != 0.0f)
    {
        // The factor 2 puts the corner at full depth: there the scaled plane gives 2, the fourth
        // row gives w = 1, and the difference is z = 1 = w.
        const float scale = 2.0f / dot;
        // Elements 2, 6, 10 and 14 are the third row, 3, 7, 11 and 15 the fourth. On the plane the
        // first term is 0, so z = -w, the near limit. With an identity projection and plane (0, 0,
        // 1, 0.5), dot is 1.5 and the scale 1.333, so the row becomes (0, 0, 1.333, -0.333): z =
        // -0.5 maps to -1 and z = 1 stays at 1.
        result[2] = plane->x * scale - projection[3];
        result[6] = plane->y * scale - projection[7];
        result[10] = plane->z * scale - projection[11];
        result[14] = plane->w * scale - projection[15];
    }
    // Written in either case; when the scale could not be formed, the script receives the
    // unchanged projection rather than an error.
    WriteManagedMatrix(out, result);
}

// ---- command buffers on the camera's render events

// Events outside the camera's list would index past it: refused before anything changes.
RenderEventsContext& EventsFor(Camera& camera, int event)
{
    RenderEventsContext& events = camera.GetRenderEventsContext();
    // With a list of N events, 0 to N - 1 pass. The message states the last valid number, hence
    // the minus one.
    if (!events.IsValidEvent(event))
        Scripting::RaiseArgumentException("Camera event %d is outside 0..%d.", event, events.GetEventCount() - 1);
    // The reference leads to the camera's own context, so what callers do with it changes the
    // camera directly and must not outlast it.
    return events;
}

// Errors come in a fixed order: destroyed camera, then a buffer that is null or has no native
// value (raising "GetRef"), then the event. The list is changed only once all three have passed.
void Camera_AddCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    Camera& camera = Self(self);
    RenderingCommandBuffer& native = ResolveNativeValueOrRaise<RenderingCommandBuffer>(buffer);
    EventsFor(camera, event).AddCommandBuffer(event, &native);
}

// Checks in the same order as adding. The buffer is identified by its native address, so any
// managed object holding that same native buffer will do.
void Camera_RemoveCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    Camera& camera = Self(self);
    RenderingCommandBuffer& native = ResolveNativeValueOrRaise<RenderingCommandBuffer>(buffer);
    EventsFor(camera, event).RemoveCommandBuffer(event, &native);
}

// Needs no buffer, so only the camera and the event are checked; it clears the list of that one
// event.
void Camera_RemoveCommandBuffers(MonoObject* self, int event)
{
    Camera& camera = Self(self);
    EventsFor(camera, event).RemoveCommandBuffers(event);
}

// Covers the whole context, so there is no event number to check and EventsFor is not needed.
void Camera_RemoveAllCommandBuffers(MonoObject* self)
{
    Self(self).GetRenderEventsContext().RemoveAllCommandBuffers();
}

// Gives the buffers of one event in list order. An event without buffers gives an array of length
// 0, and an invalid event raises before anything is allocated.
MonoArray* Camera_GetCommandBuffers(MonoObject* self, int event)
{
    Camera& camera = Self(self);
    // A reference to the camera's own list, not a copy: the loop must not add or remove buffers
    // while it walks it.
    const std::vector<RenderingCommandBuffer*>& list = EventsFor(camera, event).GetCommandBuffers(event);
    MonoClass* bufferClass = GetCoreScriptingClasses().commandBuffer;
    MonoArray* array = scripting_array_new(bufferClass, sizeof(void*), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        // A managed object of its own for each entry, holding its own reference.
        MonoObject* wrapper = scripting_object_new(bufferClass);
        // A local variable is needed because memcpy copies the pointer's own bytes. They go right
        // behind the object header, the very field NativeValueOf reads, so the wrapper works as an
        // argument to AddCommandBuffer or RemoveCommandBuffer.
        RenderingCommandBuffer* native = list[i];
        memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &native, sizeof(native));
        // Counts the wrapper as one more owner, so removing the buffer from the camera does not
        // take the native object away from a script that still holds the array.
        native->Retain();
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) = wrapper;
    }
    return array;
}

// A single total from the context, with no event argument; the length of GetCommandBuffers is the
// figure for one event.
int Camera_get_commandBufferCount(MonoObject* self)
{
    return Self(self).GetRenderEventsContext().GetCommandBufferCount();
}

// The render manager's cameras: the screen cameras, then the texture cameras, each by depth.
MonoObject* Camera_get_main()
{
    // Found through a lookup each time, not through a stored pointer. When none is found the
    // script gets null and no exception.
    Tavlo::Component* camera = FindMainCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

// Null has two sources here, a missing render manager or a manager with no current camera; scripts
// cannot tell them apart.
MonoObject* Camera_get_current()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

// Renders of its own: "Render" and "RenderWithShader" restore the device afterwards,
// "RenderDontRestore" leaves the camera's set-up on it.
void Camera_Render(MonoObject* self)
{
    // No replacement shader is given, so this is the plain form; the version below differs only in
    // its shader and tag.
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget, nullptr, std::string());
}

// The shader may come out as null: nothing here raises for it, and it is passed to
// StandaloneRender just as Render passes nullptr.
void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    // Resolved in its own statement, ahead of the call that builds the tag string, so a raise
    // cannot skip that string's destructor.
    Camera& camera = Self(self);
    camera.StandaloneRender(kRenderFlagSetRenderTarget,
                            dynamic_pptr_cast<Shader>(Scripting::GetCachedPtrFromScriptingWrapper(shader)),
                            MonoStringToCpp(replacementTag));
}

// Changes the camera's state without rendering: the shader and tag remain with the camera until
// replaced or reset, whereas RenderWithShader takes them for a single render.
void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    Camera& camera = Self(self);
    camera.SetReplacementShader(dynamic_pptr_cast<Shader>(Scripting::GetCachedPtrFromScriptingWrapper(shader)),
                                MonoStringToCpp(replacementTag));
}

void Camera_INTERNAL_CALL_ResetReplacementShader(MonoObject* self)
{
    Self(self).ResetReplacementShader();
}

// Both flags are combined: the render target is still set as in Render, and the second flag is
// what keeps the state from being restored.
void Camera_RenderDontRestore(MonoObject* self)
{
    Self(self).StandaloneRender(kRenderFlagSetRenderTarget | kRenderFlagDontRestoreRenderState, nullptr, std::string());
}

// The camera is an ordinary argument here but is resolved like a self, so null or a destroyed
// camera raises. It prepares the default pass context and draws nothing by itself.
void Camera_SetupCurrent(MonoObject* camera)
{
    Self(camera).StandaloneSetup(GetDefaultPassContext());
}

// Two script calls lead to StandaloneRenderToCubemap; the type of the cast target selects the
// overload, here the render texture one. The face mask is passed through untested, and the result
// says whether rendering took place.
bool Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    Camera& camera = Self(self);
    return camera.StandaloneRenderToCubemap(
        dynamic_pptr_cast<RenderTexture>(Scripting::GetCachedPtrFromScriptingWrapper(cubemap)), faceMask);
}

// The variant for a plain cubemap asset. The target is not checked for null here, so the overload
// has to deal with a cubemap that has no native object.
bool Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    Camera& camera = Self(self);
    return camera.StandaloneRenderToCubemap(
        dynamic_pptr_cast<Cubemap>(Scripting::GetCachedPtrFromScriptingWrapper(cubemap)), faceMask);
}

// The one source of the count for the property, the new-array call and the fill call. It counts
// list entries, including any whose camera is missing, because the fill also gives those a slot.
int AllCamerasCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    // Without a manager there are no cameras, and the fill below returns early in the same case,
    // so the two stay in agreement.
    if (manager == nullptr)
        return 0;
    return int(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size());
}

int Camera_get_allCamerasCount()
{
    return AllCamerasCount();
}

// Writes the wrappers of every listed camera from element 0 on (a missing one is null).
void FillWithAllCameras(MonoArray* array)
{
    // Does no bounds check of its own: the array must have at least AllCamerasCount() elements,
    // which both callers see to before calling.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    int index = 0;
    // One index runs on across both lists. With 2 screen cameras and 1 texture camera, the texture
    // camera lands at index 2.
    for (const RenderManager::CameraContainer* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (const PPtr<Camera>& entry : *list)
        {
            // An entry without a camera still uses up an index, so later cameras keep their places
            // and the number of slots equals the count.
            Camera* camera = entry.IsNull() ? nullptr : entry.GetPtr();
            // The array may be an older object than the wrapper stored in it; going through the
            // barrier tells the garbage collector about the new reference.
            mono_gc_wbarrier_generic_store(Scripting::GetScriptingArrayObjectElementImpl(array, index++),
                                           camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr);
        }
}

// Allocates on every read. Scripts that ask often can reuse an array of their own with
// GetAllCameras.
MonoArray* Camera_get_allCameras()
{
    // Sized from the same two lists the fill walks; nothing may add a camera between this line and
    // the next.
    MonoArray* array = scripting_array_new(GetCoreScriptingClasses().camera, sizeof(void*), uint64_t(AllCamerasCount()));
    FillWithAllCameras(array);
    return array;
}

// Fills the caller's array and returns how many slots count. With 3 cameras and an array of 5,
// slots 0 to 2 are filled, 3 and 4 become null, and the result is 3.
int Camera_GetAllCameras(MonoArray* cameras)
{
    if (cameras == nullptr)
        Scripting::RaiseNullException("(null)");
    const int count = AllCamerasCount();
    const uint32_t length = scripting_array_length(cameras);
    // Checked before the first write, so an array that is too short comes back unchanged. An exact
    // fit passes, and the clearing loop below then has nothing to do.
    if (length < uint32_t(count))
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of "
                                          "cameras. Use Camera.allCamerasCount to get the needed size.");
    FillWithAllCameras(cameras);
    // Clears what is left from an earlier, larger fill; otherwise the array would show stale
    // cameras and keep their wrappers alive. With no render manager the count is 0 and the whole
    // array is cleared.
    for (uint32_t i = uint32_t(count); i < length; ++i)
        mono_gc_wbarrier_generic_store(Scripting::GetScriptingArrayObjectElementImpl(cameras, int(i)), nullptr);
    return count;
}

// Another camera's settings (not its command buffers); a missing source is logged before the camera
// itself is looked at, and changes nothing.
void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    // The source goes through the tolerant lookup rather than Self, since a missing source is to
    // be logged and not raised.
    Camera* source = dynamic_pptr_cast<Camera>(Scripting::GetCachedPtrFromScriptingWrapper(other));
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    // Only here can a destroyed target raise, once the source is known to exist.
    Self(self).CopyFrom(*source);
}

// Every object passes the camera's filter: neither the camera nor the object is looked at.
bool Camera_IsFiltered(MonoObject*, MonoObject*)
{
    return true;
}

// Reduces functions of many signatures to one pointer type for the table. It sits in the unnamed
// namespace, so other binding sources can have a helper of the same name without a clash.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Each name is the full class name, two colons and the method, the form in which Mono looks up
// internal calls. A misspelt name compiles all the same and leaves the script method without its
// function. The position ties each name to the function table below.
const char* const s_Camera_IcallNames[] = {"TavloEngine.Camera::get_fieldOfView",
                                           "TavloEngine.Camera::set_fieldOfView",
                                           "TavloEngine.Camera::get_nearClipPlane",
                                           "TavloEngine.Camera::set_nearClipPlane",
                                           "TavloEngine.Camera::get_farClipPlane",
                                           "TavloEngine.Camera::set_farClipPlane",
                                           "TavloEngine.Camera::get_renderingPath",
                                           "TavloEngine.Camera::set_renderingPath",
                                           "TavloEngine.Camera::get_actualRenderingPath",
                                           "TavloEngine.Camera::get_hdr",
                                           "TavloEngine.Camera::set_hdr",
                                           "TavloEngine.Camera::GetHDRWarnings",
                                           "TavloEngine.Camera::get_orthographicSize",
                                           "TavloEngine.Camera::set_orthographicSize",
                                           "TavloEngine.Camera::get_orthographic",
                                           "TavloEngine.Camera::set_orthographic",
                                           "TavloEngine.Camera::get_opaqueSortMode",
                                           "TavloEngine.Camera::set_opaqueSortMode",
                                           "TavloEngine.Camera::get_transparencySortMode",
                                           "TavloEngine.Camera::set_transparencySortMode",
                                           "TavloEngine.Camera::get_depth",
                                           "TavloEngine.Camera::set_depth",
                                           "TavloEngine.Camera::get_aspect",
                                           "TavloEngine.Camera::set_aspect",
                                           "TavloEngine.Camera::get_cullingMask",
                                           "TavloEngine.Camera::set_cullingMask",
                                           "TavloEngine.Camera::get_PreviewCullingLayer",
                                           "TavloEngine.Camera::get_eventMask",
                                           "TavloEngine.Camera::set_eventMask",
                                           "TavloEngine.Camera::INTERNAL_get_backgroundColor",
                                           "TavloEngine.Camera::INTERNAL_set_backgroundColor",
                                           "TavloEngine.Camera::INTERNAL_get_rect",
                                           "TavloEngine.Camera::INTERNAL_set_rect",
                                           "TavloEngine.Camera::INTERNAL_get_pixelRect",
                                           "TavloEngine.Camera::INTERNAL_set_pixelRect",
                                           "TavloEngine.Camera::get_targetTexture",
                                           "TavloEngine.Camera::set_targetTexture",
                                           "TavloEngine.Camera::SetTargetBuffersImpl",
                                           "TavloEngine.Camera::SetTargetBuffersMRTImpl",
                                           "TavloEngine.Camera::get_pixelWidth",
                                           "TavloEngine.Camera::get_pixelHeight",
                                           "TavloEngine.Camera::INTERNAL_get_cameraToWorldMatrix",
                                           "TavloEngine.Camera::INTERNAL_get_worldToCameraMatrix",
                                           "TavloEngine.Camera::INTERNAL_set_worldToCameraMatrix",
                                           "TavloEngine.Camera::INTERNAL_CALL_ResetWorldToCameraMatrix",
                                           "TavloEngine.Camera::INTERNAL_get_projectionMatrix",
                                           "TavloEngine.Camera::INTERNAL_set_projectionMatrix",
                                           "TavloEngine.Camera::INTERNAL_get_nonJitteredProjectionMatrix",
                                           "TavloEngine.Camera::INTERNAL_set_nonJitteredProjectionMatrix",
                                           "TavloEngine.Camera::get_useJitteredProjectionMatrixForTransparentRendering",
                                           "TavloEngine.Camera::set_useJitteredProjectionMatrixForTransparentRendering",
                                           "TavloEngine.Camera::INTERNAL_CALL_ResetProjectionMatrix",
                                           "TavloEngine.Camera::INTERNAL_CALL_ResetAspect",
                                           "TavloEngine.Camera::INTERNAL_CALL_ResetFieldOfView",
                                           "TavloEngine.Camera::INTERNAL_get_velocity",
                                           "TavloEngine.Camera::get_clearFlags",
                                           "TavloEngine.Camera::set_clearFlags",
                                           "TavloEngine.Camera::get_stereoEnabled",
                                           "TavloEngine.Camera::get_stereoSeparation",
                                           "TavloEngine.Camera::set_stereoSeparation",
                                           "TavloEngine.Camera::get_stereoConvergence",
                                           "TavloEngine.Camera::set_stereoConvergence",
                                           "TavloEngine.Camera::get_cameraType",
                                           "TavloEngine.Camera::set_cameraType",
                                           "TavloEngine.Camera::get_stereoMirrorMode",
                                           "TavloEngine.Camera::set_stereoMirrorMode",
                                           "TavloEngine.Camera::GetStereoViewMatrices",
                                           "TavloEngine.Camera::INTERNAL_CALL_GetStereoViewMatrix",
                                           "TavloEngine.Camera::get_stereoTargetEye",
                                           "TavloEngine.Camera::set_stereoTargetEye",
                                           "TavloEngine.Camera::INTERNAL_CALL_SetStereoViewMatrices",
                                           "TavloEngine.Camera::INTERNAL_CALL_SetStereoViewMatrix",
                                           "TavloEngine.Camera::ResetStereoViewMatrices",
                                           "TavloEngine.Camera::GetStereoProjectionMatrices",
                                           "TavloEngine.Camera::INTERNAL_CALL_GetStereoProjectionMatrix",
                                           "TavloEngine.Camera::INTERNAL_CALL_SetStereoProjectionMatrix",
                                           "TavloEngine.Camera::INTERNAL_CALL_SetStereoProjectionMatrices",
                                           "TavloEngine.Camera::get_stereoActiveEye",
                                           "TavloEngine.Camera::INTERNAL_CALL_CalculateFrustumCornersInternal",
                                           "TavloEngine.Camera::ResetStereoProjectionMatrices",
                                           "TavloEngine.Camera::get_targetDisplay",
                                           "TavloEngine.Camera::set_targetDisplay",
                                           "TavloEngine.Camera::INTERNAL_CALL_WorldToScreenPoint",
                                           "TavloEngine.Camera::INTERNAL_CALL_WorldToViewportPoint",
                                           "TavloEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint",
                                           "TavloEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint",
                                           "TavloEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint",
                                           "TavloEngine.Camera::INTERNAL_CALL_ViewportToScreenPoint",
                                           "TavloEngine.Camera::INTERNAL_CALL_ViewportPointToRay",
                                           "TavloEngine.Camera::INTERNAL_CALL_ScreenPointToRay",
                                           "TavloEngine.Camera::get_useOcclusionCulling",
                                           "TavloEngine.Camera::set_useOcclusionCulling",
                                           "TavloEngine.Camera::INTERNAL_get_cullingMatrix",
                                           "TavloEngine.Camera::INTERNAL_set_cullingMatrix",
                                           "TavloEngine.Camera::INTERNAL_CALL_ResetCullingMatrix",
                                           "TavloEngine.Camera::get_layerCullDistances",
                                           "TavloEngine.Camera::set_layerCullDistances",
                                           "TavloEngine.Camera::get_layerCullSpherical",
                                           "TavloEngine.Camera::set_layerCullSpherical",
                                           "TavloEngine.Camera::get_depthTextureMode",
                                           "TavloEngine.Camera::set_depthTextureMode",
                                           "TavloEngine.Camera::get_clearStencilAfterLightingPass",
                                           "TavloEngine.Camera::set_clearStencilAfterLightingPass",
                                           "TavloEngine.Camera::INTERNAL_CALL_CalculateObliqueMatrix",
                                           "TavloEngine.Camera::get_main",
                                           "TavloEngine.Camera::get_current",
                                           "TavloEngine.Camera::get_allCameras",
                                           "TavloEngine.Camera::get_allCamerasCount",
                                           "TavloEngine.Camera::GetAllCameras",
                                           "TavloEngine.Camera::Render",
                                           "TavloEngine.Camera::RenderWithShader",
                                           "TavloEngine.Camera::SetReplacementShader",
                                           "TavloEngine.Camera::INTERNAL_CALL_ResetReplacementShader",
                                           "TavloEngine.Camera::RenderDontRestore",
                                           "TavloEngine.Camera::SetupCurrent",
                                           "TavloEngine.Camera::Internal_RenderToCubemapRT",
                                           "TavloEngine.Camera::Internal_RenderToCubemapTexture",
                                           "TavloEngine.Camera::CopyFrom",
                                           "TavloEngine.Camera::IsFiltered",
                                           "TavloEngine.Camera::AddCommandBuffer",
                                           "TavloEngine.Camera::RemoveCommandBuffer",
                                           "TavloEngine.Camera::RemoveCommandBuffers",
                                           "TavloEngine.Camera::RemoveAllCommandBuffers",
                                           "TavloEngine.Camera::GetCommandBuffers",
                                           "TavloEngine.Camera::get_commandBufferCount",
                                           "TavloEngine.Camera::INTERNAL_CALL_RaycastTry",
                                           "TavloEngine.Camera::INTERNAL_CALL_RaycastTry2D",
                                           nullptr};

// Must follow the order of the names exactly: after a swap a script call would run another
// function with arguments meant for the first. The last two functions come from the picking
// bindings; the rest are defined above.
const void* const s_Camera_IcallFuncs[] = {F_(&Camera_get_fieldOfView),
                                           F_(&Camera_set_fieldOfView),
                                           F_(&Camera_get_nearClipPlane),
                                           F_(&Camera_set_nearClipPlane),
                                           F_(&Camera_get_farClipPlane),
                                           F_(&Camera_set_farClipPlane),
                                           F_(&Camera_get_renderingPath),
                                           F_(&Camera_set_renderingPath),
                                           F_(&Camera_get_actualRenderingPath),
                                           F_(&Camera_get_hdr),
                                           F_(&Camera_set_hdr),
                                           F_(&Camera_GetHDRWarnings),
                                           F_(&Camera_get_orthographicSize),
                                           F_(&Camera_set_orthographicSize),
                                           F_(&Camera_get_orthographic),
                                           F_(&Camera_set_orthographic),
                                           F_(&Camera_get_opaqueSortMode),
                                           F_(&Camera_set_opaqueSortMode),
                                           F_(&Camera_get_transparencySortMode),
                                           F_(&Camera_set_transparencySortMode),
                                           F_(&Camera_get_depth),
                                           F_(&Camera_set_depth),
                                           F_(&Camera_get_aspect),
                                           F_(&Camera_set_aspect),
                                           F_(&Camera_get_cullingMask),
                                           F_(&Camera_set_cullingMask),
                                           F_(&Camera_get_PreviewCullingLayer),
                                           F_(&Camera_get_eventMask),
                                           F_(&Camera_set_eventMask),
                                           F_(&Camera_INTERNAL_get_backgroundColor),
                                           F_(&Camera_INTERNAL_set_backgroundColor),
                                           F_(&Camera_INTERNAL_get_rect),
                                           F_(&Camera_INTERNAL_set_rect),
                                           F_(&Camera_INTERNAL_get_pixelRect),
                                           F_(&Camera_INTERNAL_set_pixelRect),
                                           F_(&Camera_get_targetTexture),
                                           F_(&Camera_set_targetTexture),
                                           F_(&Camera_SetTargetBuffersImpl),
                                           F_(&Camera_SetTargetBuffersMRTImpl),
                                           F_(&Camera_get_pixelWidth),
                                           F_(&Camera_get_pixelHeight),
                                           F_(&Camera_INTERNAL_get_cameraToWorldMatrix),
                                           F_(&Camera_INTERNAL_get_worldToCameraMatrix),
                                           F_(&Camera_INTERNAL_set_worldToCameraMatrix),
                                           F_(&Camera_INTERNAL_CALL_ResetWorldToCameraMatrix),
                                           F_(&Camera_INTERNAL_get_projectionMatrix),
                                           F_(&Camera_INTERNAL_set_projectionMatrix),
                                           F_(&Camera_INTERNAL_get_nonJitteredProjectionMatrix),
                                           F_(&Camera_INTERNAL_set_nonJitteredProjectionMatrix),
                                           F_(&Camera_get_useJitteredProjectionMatrixForTransparentRendering),
                                           F_(&Camera_set_useJitteredProjectionMatrixForTransparentRendering),
                                           F_(&Camera_INTERNAL_CALL_ResetProjectionMatrix),
                                           F_(&Camera_INTERNAL_CALL_ResetAspect),
                                           F_(&Camera_INTERNAL_CALL_ResetFieldOfView),
                                           F_(&Camera_INTERNAL_get_velocity),
                                           F_(&Camera_get_clearFlags),
                                           F_(&Camera_set_clearFlags),
                                           F_(&Camera_get_stereoEnabled),
                                           F_(&Camera_get_stereoSeparation),
                                           F_(&Camera_set_stereoSeparation),
                                           F_(&Camera_get_stereoConvergence),
                                           F_(&Camera_set_stereoConvergence),
                                           F_(&Camera_get_cameraType),
                                           F_(&Camera_set_cameraType),
                                           F_(&Camera_get_stereoMirrorMode),
                                           F_(&Camera_set_stereoMirrorMode),
                                           F_(&Camera_GetStereoViewMatrices),
                                           F_(&Camera_INTERNAL_CALL_GetStereoViewMatrix),
                                           F_(&Camera_get_stereoTargetEye),
                                           F_(&Camera_set_stereoTargetEye),
                                           F_(&Camera_INTERNAL_CALL_SetStereoViewMatrices),
                                           F_(&Camera_INTERNAL_CALL_SetStereoViewMatrix),
                                           F_(&Camera_ResetStereoViewMatrices),
                                           F_(&Camera_GetStereoProjectionMatrices),
                                           F_(&Camera_INTERNAL_CALL_GetStereoProjectionMatrix),
                                           F_(&Camera_INTERNAL_CALL_SetStereoProjectionMatrix),
                                           F_(&Camera_INTERNAL_CALL_SetStereoProjectionMatrices),
                                           F_(&Camera_get_stereoActiveEye),
                                           F_(&Camera_INTERNAL_CALL_CalculateFrustumCornersInternal),
                                           F_(&Camera_ResetStereoProjectionMatrices),
                                           F_(&Camera_get_targetDisplay),
                                           F_(&Camera_set_targetDisplay),
                                           F_(&Camera_INTERNAL_CALL_WorldToScreenPoint),
                                           F_(&Camera_INTERNAL_CALL_WorldToViewportPoint),
                                           F_(&Camera_INTERNAL_CALL_ViewportToWorldPoint),
                                           F_(&Camera_INTERNAL_CALL_ScreenToWorldPoint),
                                           F_(&Camera_INTERNAL_CALL_ScreenToViewportPoint),
                                           F_(&Camera_INTERNAL_CALL_ViewportToScreenPoint),
                                           F_(&Camera_INTERNAL_CALL_ViewportPointToRay),
                                           F_(&Camera_INTERNAL_CALL_ScreenPointToRay),
                                           F_(&Camera_get_useOcclusionCulling),
                                           F_(&Camera_set_useOcclusionCulling),
                                           F_(&Camera_INTERNAL_get_cullingMatrix),
                                           F_(&Camera_INTERNAL_set_cullingMatrix),
                                           F_(&Camera_INTERNAL_CALL_ResetCullingMatrix),
                                           F_(&Camera_get_layerCullDistances),
                                           F_(&Camera_set_layerCullDistances),
                                           F_(&Camera_get_layerCullSpherical),
                                           F_(&Camera_set_layerCullSpherical),
                                           F_(&Camera_get_depthTextureMode),
                                           F_(&Camera_set_depthTextureMode),
                                           F_(&Camera_get_clearStencilAfterLightingPass),
                                           F_(&Camera_set_clearStencilAfterLightingPass),
                                           F_(&Camera_INTERNAL_CALL_CalculateObliqueMatrix),
                                           F_(&Camera_get_main),
                                           F_(&Camera_get_current),
                                           F_(&Camera_get_allCameras),
                                           F_(&Camera_get_allCamerasCount),
                                           F_(&Camera_GetAllCameras),
                                           F_(&Camera_Render),
                                           F_(&Camera_RenderWithShader),
                                           F_(&Camera_SetReplacementShader),
                                           F_(&Camera_INTERNAL_CALL_ResetReplacementShader),
                                           F_(&Camera_RenderDontRestore),
                                           F_(&Camera_SetupCurrent),
                                           F_(&Camera_Internal_RenderToCubemapRT),
                                           F_(&Camera_Internal_RenderToCubemapTexture),
                                           F_(&Camera_CopyFrom),
                                           F_(&Camera_IsFiltered),
                                           F_(&Camera_AddCommandBuffer),
                                           F_(&Camera_RemoveCommandBuffer),
                                           F_(&Camera_RemoveCommandBuffers),
                                           F_(&Camera_RemoveAllCommandBuffers),
                                           F_(&Camera_GetCommandBuffers),
                                           F_(&Camera_get_commandBufferCount),
                                           F_(&Camera_INTERNAL_CALL_RaycastTry),
                                           F_(&Camera_INTERNAL_CALL_RaycastTry2D),
                                           nullptr};
// Compares sizes in bytes, which works as a count because both tables hold pointers of one size.
// It does not see entries in the wrong order.
static_assert(sizeof(s_Camera_IcallNames) == sizeof(s_Camera_IcallFuncs), "one function per name");
// Fixes the number of calls, so an entry dropped from both tables at once also stops the build. A
// new call raises 128 by one, and the text with it.
static_assert(sizeof(s_Camera_IcallNames) / sizeof(s_Camera_IcallNames[0]) == 128, "127 calls and the closing null");

} // namespace

// The one function here visible outside the source. It only hands over the two static tables and
// touches no camera, so it can run before any camera exists.
void RegisterCameraInternalCalls()
{
    RegisterInternalCallArrays(s_Camera_IcallNames, s_Camera_IcallFuncs);
}
