// The camera's rectangles, matrices and point conversions.
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// A homogeneous w no larger than this counts as zero, so the divisions by w are skipped.
const float kConversionEpsilon = 1e-7f;
// How far beyond the near plane ScreenPointToRay takes its second point.
const float kRayLength = 1000.0f;

// Takes a clip-space point back through an inverse projection and divides by w. When w is too
// small it returns the zero vector, which CalculateViewportRayVectors recognises by its z of 0.
Vector3f Unproject(const Matrix4x4f& inverseProjection, float x, float y, float z)
{
    const Vector4f clip(x, y, z, 1.0f);
    const float w = Dot(inverseProjection.GetRow(3), clip);
    if (std::fabs(w) <= kConversionEpsilon)
        return Vector3f::zero;
    return Vector3f(Dot(inverseProjection.GetRow(0), clip) / w, Dot(inverseProjection.GetRow(1), clip) / w,
                    Dot(inverseProjection.GetRow(2), clip) / w);
}

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

Rectf Camera::GetCameraRect(bool zeroOrigin) const
{
    return ClipViewportToTarget(GetCameraTargetRect(*this, zeroOrigin), m_State.m_NormalizedViewPortRect);
}

RectInt Camera::GetScreenViewportRectInt() const
{
    return RectfToRectInt(GetCameraRect(true));
}

Rectf Camera::GetRenderRectangle() const
{
    // An intermediate texture (neither the target nor its first colour texture) is covered whole.
    // Its size comes from its first colour surface as the texture subsystem reports it.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture() &&
        m_CurrentTargetTexture != m_State.m_TargetColorTextures[0])
    {
        CameraRenderTextureInfo info;
        // If the lookup fails or reports no colour surface, the camera's own rectangle below is
        // used instead.
        if (LookupCameraRenderTexture(GetCameraRenderTextureInstanceID(m_CurrentTargetTexture), info) &&
            info.color.object != nullptr)
            return Rectf(0.0f, 0.0f, float(info.color.object->width), float(info.color.object->height));
    }
    return GetCameraRect(true);
}

// Rebuilds the cached view matrix only if it is both dirty and implicit, so a matrix set by
// SetWorldToCameraMatrix is not overwritten.
void Camera::RefreshWorldToCamera() const
{
    if (!m_State.m_DirtyWorldToCameraMatrix || !m_State.m_ImplicitWorldToCameraMatrix)
        return;
    Matrix4x4f view;
    // The transform looks along +Z but view space looks along -Z, hence the flip: a point 5 units
    // ahead has local z = 5 and view z = -5. Without a transform the flip alone is the view
    // matrix.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    GameObject* go = GetGameObjectPtr();
    // The version without scale keeps the object's scale from stretching the view.
    if (Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr)
        view *= transform->GetWorldToLocalMatrixNoScale();
    m_State.m_WorldToCameraMatrix = view;
    m_State.m_DirtyWorldToCameraMatrix = false;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    RefreshWorldToCamera();
    return m_State.m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f result;
    InvertMatrix4x4_Full(GetWorldToCameraMatrix().GetPtr(), result.GetPtr());
    return result;
}

// Dropping the implicit flag already stops RefreshWorldToCamera from replacing the matrix, so only
// the combined matrix has to be marked dirty.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_State.m_WorldToCameraMatrix = matrix;
    m_State.m_ImplicitWorldToCameraMatrix = false;
    m_State.m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_State.m_ImplicitWorldToCameraMatrix = true;
    // The implicit flag alone would not bring back the transform's matrix: the refresh also
    // requires the dirty flag.
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
}

// Multiplying by the flip again cancels the one in the view matrix, so points ahead have positive
// z: a view z of -5 becomes 5. The inverse is taken from the flipped matrix, which keeps the two
// outputs a matching pair.
void Camera::CalculateMatrixShaderProps(const Matrix4x4f& view, Matrix4x4f& worldToCamera, Matrix4x4f& cameraToWorld)
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    worldToCamera = flip * view;
    InvertMatrix4x4_General3D(worldToCamera.GetPtr(), cameraToWorld.GetPtr());
}

bool Camera::UsesVRFieldOfViewAndAspect() const
{
    const IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr || !GetStereoEnabled())
        return false;
    // A game camera follows the device only while the world is playing; a VR camera does so at any
    // time. Both need stereo enabled.
    return m_State.m_CameraType == kCameraTypeVR || (IsWorldPlaying() && m_State.m_CameraType == kCameraTypeGame);
}

float Camera::GetFov() const
{
    if (m_State.m_ImplicitFieldOfView && UsesVRFieldOfViewAndAspect())
    {
        const IVRDevice* vr = GetIVRDevice();
        // The device's value is stored in the camera and so remains after the device stops
        // overriding it. GetAspect differs: it returns the device's aspect without storing it.
        if (vr->GetOverrideFieldOfView())
            m_State.m_FieldOfView = vr->GetFieldOfView();
    }
    return m_State.m_FieldOfView;
}

float Camera::GetAspect() const
{
    if (m_State.m_ImplicitAspect && UsesVRFieldOfViewAndAspect())
    {
        const IVRDevice* vr = GetIVRDevice();
        if (vr->GetOverrideAspect())
            return vr->GetAspect();
    }
    return m_State.m_Aspect;
}

void Camera::BuildImplicitProjection(float nearPlane, float farPlane, Matrix4x4f& out) const
{
    if (m_State.m_Orthographic)
    {
        // The size is half the height of the view: size 5 and aspect 1.6 give -8 to 8 across and
        // -5 to 5 up. The stored aspect is used here, while the perspective branch asks GetAspect,
        // which may answer with the device's.
        const float s = m_State.m_OrthographicSize;
        const float a = m_State.m_Aspect;
        out.SetOrtho(-s * a, s * a, -s, s, nearPlane, farPlane);
    }
    else
        out.SetPerspective(GetFov(), GetAspect(), nearPlane, farPlane);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    // An explicit matrix is returned untouched even if the dirty flag is set.
    if (m_State.m_DirtyProjectionMatrix && m_State.m_ImplicitProjectionMatrix)
    {
        BuildImplicitProjection(m_State.m_NearClip, m_State.m_FarClip, m_State.m_ProjectionMatrix);
        m_State.m_DirtyProjectionMatrix = false;
    }
    return m_State.m_ProjectionMatrix;
}

// Replaces the computed projection until ResetProjectionMatrix is called. The combined matrix is
// marked dirty, or GetWorldToClipMatrix would go on returning the old product.
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.m_ProjectionMatrix = matrix;
    m_State.m_ImplicitProjectionMatrix = false;
    m_State.m_DirtyWorldToClipMatrix = true;
    // An oblique near plane would clip the skybox: it keeps the projection it had.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_State.m_SkyboxProjectionMatrix = matrix;
        m_State.m_ImplicitSkyboxProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_State.m_ImplicitProjectionMatrix = true;
    m_State.m_ImplicitSkyboxProjectionMatrix = true;
    // Needed besides the implicit flags, because the getters rebuild a matrix only when it is
    // dirty as well.
    MarkProjectionDirty();
}

// Recovers the near distance from an explicit projection, whose planes may differ from the stored
// clip values. The near plane is the sum of rows 2 and 3, and its offset is divided by the length
// of its normal.
float Camera::GetProjectionNear() const
{
    if (m_State.m_ImplicitProjectionMatrix)
        return m_State.m_NearClip;
    const Matrix4x4f& m = m_State.m_ProjectionMatrix;
    // Any skewed, off-centre or oblique term here makes the stored near distance the answer.
    if (m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f ||
        m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f)
        return m_State.m_NearClip;
    const float length = Length(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
    // A script's matrix can make the plane's normal vanish: the stored distance is all there is.
    if (!(length > 0.0f) || !std::isfinite(length))
        return m_State.m_NearClip;
    // For a perspective matrix with near 1 and far 3, row 2 is (0, 0, -2, -3) and row 3 is (0, 0,
    // -1, 0). The sum has z = -3 and offset -3, so the result is 3 / 3 = 1.
    const float result = -(m.Get(2, 3) + m.Get(3, 3)) / length;
    return std::isfinite(result) ? result : m_State.m_NearClip;
}

float Camera::GetProjectionFar() const
{
    if (m_State.m_ImplicitProjectionMatrix)
        return m_State.m_FarClip;
    const Matrix4x4f& m = m_State.m_ProjectionMatrix;
    if (m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f ||
        m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f)
        return m_State.m_FarClip;
    // The far plane is row 3 minus row 2. For the same near 1, far 3 matrix that gives z = 1 and
    // offset 3, so the result is 3 / 1 = 3.
    const float length = Length(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    if (!(length > 0.0f) || !std::isfinite(length))
        return m_State.m_FarClip;
    const float result = (m.Get(3, 3) - m.Get(2, 3)) / length;
    return std::isfinite(result) ? result : m_State.m_FarClip;
}

void Camera::GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& out) const
{
    BuildImplicitProjection(nearPlane, m_State.m_FarClip, out);
}

// The field of view and aspect arguments matter only for a perspective camera; an orthographic one
// uses its stored size and aspect.
void Camera::GetImplicitProjectionMatrix(float nearPlane, float farPlane, float fov, float aspect,
                                         Matrix4x4f& out) const
{
    if (m_State.m_Orthographic)
    {
        const float s = m_State.m_OrthographicSize;
        const float a = m_State.m_Aspect;
        out.SetOrtho(-s * a, s * a, -s, s, nearPlane, farPlane);
    }
    else
        out.SetPerspective(fov, aspect, nearPlane, farPlane);
}

void Camera::GetSkyboxProjectionMatrix(float nearPlane, Matrix4x4f& out) const
{
    // Rebuilt only while implicit and dirty; a projection kept from SetProjectionMatrix is used as
    // it is.
    if (m_State.m_ImplicitSkyboxProjectionMatrix && m_State.m_DirtySkyboxProjectionMatrix)
    {
        BuildImplicitProjection(m_State.m_NearClip, m_State.m_FarClip, m_State.m_SkyboxProjectionMatrix);
        m_State.m_DirtySkyboxProjectionMatrix = false;
    }
    out = m_State.m_SkyboxProjectionMatrix;
    // The depth range is adjusted on the caller's copy, so the cached matrix keeps the camera's
    // own near plane for the next call.
    out.AdjustDepthRange(m_State.m_NearClip, nearPlane, m_State.m_FarClip);
}

// The right eye uses slot 1 and any other value slot 0. While implicit and in stereo, the slot is
// refreshed from the device on each call; otherwise the last stored matrix is returned.
const Matrix4x4f& Camera::GetStereoProjectionMatrix(int eye) const
{
    const int index = eye == kMonoOrStereoscopicEyeRight ? 1 : 0;
    if (m_State.m_ImplicitStereoProjectionMatrices && GetStereoEnabled())
        if (const IVRDevice* vr = GetIVRDevice())
            m_State.m_StereoProjectionMatrices[index] = vr->GetProjectionMatrix(this, index);
    return m_State.m_StereoProjectionMatrices[index];
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    m_State.m_StereoProjectionMatrices[eye == kMonoOrStereoscopicEyeRight ? 1 : 0] = matrix;
    // One flag covers both eyes, so setting one also stops the other from following the device: it
    // keeps whatever its slot last held. Callers normally need to set both.
    m_State.m_ImplicitStereoProjectionMatrices = false;
}

void Camera::GetStereoSkyboxProjectionMatrix(int eye, float nearPlane, Matrix4x4f& out) const
{
    out = GetStereoProjectionMatrix(eye);
    out.AdjustDepthRange(m_State.m_NearClip, nearPlane, m_State.m_FarClip);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The product is cached, so anything that changes the view or the projection has to set this
    // flag.
    if (m_State.m_DirtyWorldToClipMatrix)
    {
        const Matrix4x4f& projection = GetProjectionMatrix();
        m_State.m_WorldToClipMatrix = projection * GetWorldToCameraMatrix();
        m_State.m_DirtyWorldToClipMatrix = false;
    }
    return m_State.m_WorldToClipMatrix;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out) const
{
    InvertMatrix4x4_Full(GetWorldToClipMatrix().GetPtr(), out.GetPtr());
}

// A point that cannot be projected yields the zero vector, which is also a possible screen
// position. Pass ok to tell the two apart.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok) const
{
    Vector3f out;
    const bool projected =
        CameraProject(p, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRectInt(), out);
    if (ok != nullptr)
        *ok = projected;
    return projected ? out : Vector3f::zero;
}

// The z of the point is a distance from the camera, as the callers that pass the near or far clip
// distance rely on. A failed conversion yields the zero vector.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& p) const
{
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    Vector3f out;
    if (!CameraUnProject(p, GetCameraToWorldMatrix(), clipToWorld, GetScreenViewportRectInt(), out))
        return Vector3f::zero;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const
{
    const Vector3f s = WorldToScreenPoint(p);
    const Rectf r = GetCameraRect(true);
    // Divides by the rectangle's size, so that must not be zero. With x = 0 and width 800, a
    // screen x of 200 becomes 0.25; z passes through unchanged.
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const Rectf r = GetCameraRect(true);
    return Vector3f((p.x - r.x) / r.width, (p.y - r.y) / r.height, p.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    const Rectf r = GetCameraRect(true);
    return Vector3f(r.x + p.x * r.width, r.y + p.y * r.height, p.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(p));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& p) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(GetProjectionMatrix().GetPtr(), inverse.GetPtr());
    const float t = (p.z - m_State.m_NearClip) / m_State.m_FarClip;
    const Vector4f n(2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f, 2.0f * t - 1.0f, 1.0f);
    const float w = Dot(inverse.GetRow(3), n);
    if (std::fabs(w) > kConversionEpsilon)
        return Vector3f(Dot(inverse.GetRow(0), n) / w, Dot(inverse.GetRow(1), n) / w, p.z);
    // With no usable w the point is placed on the camera's axis; its z is the input's in both
    // cases.
    return Vector3f(0.0f, 0.0f, p.z);
}

// Builds a ray that starts on the near plane, not at the camera's position.
Ray Camera::ScreenPointToRay(const Vector2f& p) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    const RectInt viewport = GetScreenViewportRectInt();
    Vector3f origin, far;
    bool ok = CameraUnProject(Vector3f(p.x, p.y, m_State.m_NearClip), cameraToWorld, clipToWorld, viewport, origin);
    Vector3f direction;
    if (ok && m_State.m_Orthographic)
    {
        // Orthographic rays are all parallel, so the direction is the camera's forward axis, the
        // negated Z column, brought to unit length.
        direction = -cameraToWorld.GetAxisZ();
        direction /= Magnitude(direction);
    }
    else if (ok)
    {
        // In perspective a second point at the same pixel, 1000 units farther, gives the
        // direction; only the difference of the two matters, and it is normalised.
        ok = CameraUnProject(Vector3f(p.x, p.y, m_State.m_NearClip + kRayLength), cameraToWorld, clipToWorld, viewport,
                             far);
        direction = Normalize(far - origin);
    }
    if (!ok)
    {
        GameObject* go = GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        // When a point does not unproject, the ray starts at the transform's position, or the
        // origin without one, and runs along world +Z.
        return Ray(transform != nullptr ? transform->GetPosition() : Vector3f::zero, Vector3f(0.0f, 0.0f, 1.0f));
    }
    return Ray(origin, direction);
}

Ray Camera::ViewportPointToRay(const Vector2f& p) const
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(p.x, p.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

// Writes four vectors, so the array must have room for them, in the order (left, bottom), (left,
// top), (right, top), (right, bottom) for a rectangle in 0 to 1 viewport units. The mono eye uses
// the camera's projection, any other a stereo one.
void Camera::CalculateViewportRayVectors(const Rectf& rect, float depth, int eye, Vector3f* out) const
{
    const Matrix4x4f& projection =
        eye == kMonoOrStereoscopicEyeMono ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye);
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(projection.GetPtr(), inverse.GetPtr());
    const float corners[4][2] = {{rect.x, rect.y},
                                 {rect.x, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f c = Unproject(inverse, 2.0f * corners[i][0] - 1.0f, 2.0f * corners[i][1] - 1.0f, 0.95f);
        // A corner that does not unproject (or lies on the camera plane) has no direction to
        // scale: it points straight ahead rather than to infinity.
        const float k = depth / -c.z;
        if (c.z == 0.0f || !std::isfinite(k))
            out[i] = Vector3f(0.0f, 0.0f, depth);
        else
            out[i] = Vector3f(c.x * k, c.y * k, depth);
    }
}

// Measures the near plane's width in world units, as the distance between the two corners of the
// viewport's lower edge unprojected at the near clip distance.
float Camera::CalculateNearPlaneWorldSpaceLength() const
{
    const Rectf r = GetCameraRect(true);
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_State.m_NearClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_State.m_NearClip));
    return Magnitude(b - a);
}

// Does the same at the far clip distance. In perspective the result grows with that distance; in
// an orthographic view both widths match.
float Camera::CalculateFarPlaneWorldSpaceLength() const
{
    const Rectf r = GetCameraRect(true);
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_State.m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_State.m_FarClip));
    return Magnitude(b - a);
}
