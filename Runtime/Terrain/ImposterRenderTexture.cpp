/*
 * Lays out and redraws the atlas that tree billboards show. The constructor fixes the columns from
 * the prototypes' aspect ratios and makes a hidden camera aimed at the texture. UpdateImposters
 * compares the viewer's angles with those of the last drawing, clears the whole atlas and has
 * UpdateImposter fill it column by column. That camera is shared state: UpdateImposter moves it
 * and narrows its viewport but relies on the rotation UpdateImposters gave it. GetBillboardParams
 * works from the pitch of the last drawing, not the viewer's present one.
 */
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/PerObjectDrawSetup.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const float kPi = 3.14159265358979F;

// A turn between -pi and pi.
float WrapAngle(float d)
{
    const float twoPi = 2.0F * kPi;
    // Flooring brings negative turns into 0 ... 2 pi as well; 6.2 stays 6.2 here and then becomes
    // -0.083.
    float r = d - twoPi * std::floor(d / twoPi);
    if (r > kPi)
        r -= twoPi;
    return r;
}
} // namespace

// The infinite last angles fail the isfinite tests in UpdateImposters, so a first view is not
// taken for an unchanged one.
ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& database)
    : m_Database(&database), m_LastPitch(std::numeric_limits<float>::infinity()),
      m_LastYaw(std::numeric_limits<float>::infinity())
{
    m_CameraMatrix.SetIdentity();
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    m_Areas.resize_initialized(prototypes.size(), Rectf());
    float sum = 0.0F;
    for (const TreeDatabase::Prototype& prototype : prototypes)
        sum += std::min(prototype.treeAspectRatio, 1.0F) * float(m_TextureHeight) + 1.0F;
    // The nearer power of two of the texels asked for, the larger one on a tie.
    const int wanted = int(sum + 0.5F);
    // Two prototypes of aspect 0.5 ask for 129 texels each, 258 in all: power stops at 512, and
    // 256 is nearer. Without prototypes wanted and power / 2 are both 0, and the clamp raises the
    // width to 1.
    int power = 1;
    while (power < wanted)
        power *= 2;
    int width = wanted - power / 2 < power - wanted ? power / 2 : power;
    width = std::max(1, std::min(width, m_MaxTextureWidth));
    m_TextureWidth = width;
    float u = 0.0F;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const float share =
            sum > 0.0F ? std::min(prototypes[i].treeAspectRatio, 1.0F) * float(m_TextureHeight) / sum : 0.0F;
        // One texel is left out at either side so that filtering does not pick up the neighbouring
        // column. With the two prototypes above, share is 128 / 258 = 0.496, so the first column
        // starts at 0.0039 and is 0.488 wide.
        m_Areas[i] = Rectf(u + 1.0F / float(width), 0.0F, share - 2.0F / float(width), 1.0F);
        u += share;
    }

    m_Texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (m_Texture != nullptr)
    {
        m_Texture->Reset();
        m_Texture->SetHideFlags(61);
        m_Texture->SetName("Tree Imposter Texture");
        m_Texture->SetWidth(width);
        m_Texture->SetHeight(m_TextureHeight);
        m_Texture->SetColorFormat(0);
        m_Texture->SetDepthFormat(1);
        m_Texture->SetMipMap(true);
        m_Texture->SetMipMapBias(-1.0F);
        m_Texture->SetSRGBReadWrite(false);
        m_Texture->AwakeFromLoad(AwakeFromLoadMode(4)); // made by code
    }

    GameObject& go = CreateGameObjectWithHideFlags("Imposter Camera", true, 61, "Camera", nullptr);
    m_Camera = go.QueryComponent<Camera>();
    if (m_Camera != nullptr)
    {
        m_Camera->SetTargetTexture(m_Texture);
        m_Camera->SetClearFlags(kClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0.2F, 0.2F, 0.2F, 0.0F));
        m_Camera->SetOrthographic(true);
        m_Camera->SetCullingMask(0);
        m_Camera->SetEnabled(false);
    }
}

ImposterRenderTexture::~ImposterRenderTexture()
{
    if (m_Camera != nullptr)
        DestroyObjectHighLevel(m_Camera->GetGameObjectPtr());
    m_Camera = nullptr;
    if (m_Texture != nullptr)
        DestroySingleObject(m_Texture);
    m_Texture = nullptr;
}

bool ImposterRenderTexture::UpdateImposters(const Camera& camera)
{
    if (m_Camera == nullptr || m_Texture == nullptr)
        return false;
    GameObject* viewer = camera.GetGameObjectPtr();
    Transform* viewTransform = viewer != nullptr ? viewer->QueryComponentTransform() : nullptr;
    if (viewTransform == nullptr)
        return false;
    const Vector3f euler = QuaternionToEuler(viewTransform->GetRotation(), math::kOrderZXY);
    const float pitch = euler.x, yaw = euler.y;
    const float threshold = 0.0017453292F;
    // Roll is not compared. Wrapping makes 359.95 and 0.02 degrees differ by 0.07, below the
    // threshold, instead of by almost a full turn.
    if (m_Texture->IsCreated() && std::isfinite(m_LastPitch) && std::isfinite(m_LastYaw) &&
        std::fabs(WrapAngle(pitch - m_LastPitch)) < threshold && std::fabs(WrapAngle(yaw - m_LastYaw)) < threshold)
        return false;

    // A texture the device cannot make is tried once: the trees' billboards then show no atlas.
    if (!m_Texture->IsCreated())
    {
        if (m_TextureFailed || !m_Texture->Create())
        {
            m_TextureFailed = true;
            return false;
        }
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    Transform& transform = *m_Camera->GetGameObject().QueryComponentTransform();
    transform.SetLocalEulerAngles(Vector3f(pitch * 57.29578F, yaw * 57.29578F, 0.0F), math::kOrderZXY);
    // Taken before UpdateImposter moves the camera: that changes the position alone, so these axes
    // hold for every column.
    m_CameraMatrix = transform.GetLocalToWorldMatrixNoScale();

    RenderManager& manager = GetRenderManager();
    Camera* remembered = manager.GetCurrentCameraPtr();
    ShaderPassContext& context = GetDefaultPassContext();
    // The viewport and clear flags are set anew because UpdateImposter leaves them at one column
    // and depth only; the clear below must reach the whole atlas, or old pictures would remain.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0F, 0.0F, 1.0F, 1.0F));
    m_Camera->SetClearFlags(kClearSolidColor);
    manager.SetCurrentCamera(m_Camera);
    m_Camera->SetupRender(context, m_Camera->ExtractCameraRenderingParams(), kRenderFlagSetRenderTarget);
    m_Camera->ClearNoSkybox(false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    // The columns were laid out at construction, so a prototype added to the database since then
    // has none and is skipped.
    for (size_t i = 0; i < prototypes.size() && i < m_Areas.size(); ++i)
        UpdateImposter(m_Areas[i], prototypes[i]);
    if (remembered != nullptr)
        remembered->StandaloneSetup(context);
    else
        manager.SetCurrentCamera(nullptr);
    return true;
}

void ImposterRenderTexture::UpdateImposter(const Rectf& area, const TreeDatabase::Prototype& prototype)
{
    Mesh* mesh = prototype.mesh;
    if (prototype.imposterMaterials.empty() || mesh == nullptr)
        return;
    Transform& transform = *m_Camera->GetGameObject().QueryComponentTransform();
    // A tree 10 high with 9 visible is centred at y = 4. The camera then backs off along its own
    // view axis, 32 units for a width of 6; being orthographic, it draws the tree no smaller.
    const Vector3f centre(0.0F, prototype.treeVisibleHeight - prototype.treeHeight * 0.5F, 0.0F);
    transform.SetPosition(centre);
    transform.SetPosition(centre + transform.TransformDirection(
                                       Vector3f(0.0F, 0.0F, -2.0F * (prototype.treeHeight + prototype.treeWidth))));
    m_Camera->SetClearFlags(kClearDepthOnly);
    m_Camera->SetNormalizedViewportRect(area);
    m_Camera->SetAspect(std::min(prototype.treeAspectRatio, 1.0F));
    // Half the view's height: 5 for a tree 10 high and 6 wide, so the view spans 10 units up and,
    // at aspect 0.6, 6 across.
    m_Camera->SetOrthographicSize(std::max(prototype.treeWidth, prototype.treeHeight) * 0.5F);
    ShaderPassContext& context = GetDefaultPassContext();
    m_Camera->SetupRender(context, m_Camera->ExtractCameraRenderingParams(), kRenderFlagSetRenderTarget);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (size_t i = 0; i < prototype.imposterMaterials.size(); ++i)
    {
        Material* material = prototype.imposterMaterials[i];
        if (material == nullptr)
            continue;
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            if (!CheckShouldRenderPass(pass, *material))
                continue;
            if (const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, true))
                DrawUtil::DrawMesh(*channels, *mesh, identity, int(i));
        }
    }
}

void ImposterRenderTexture::GetBillboardParams(float& first, float& second) const
{
    // Zero before the first drawing, which gives 0 and 0.1. Pitches past 90 turn negative: 350
    // degrees becomes -10, and the weight sees 10.
    float p = std::isfinite(m_LastPitch) ? m_LastPitch * 180.0F / kPi : 0.0F;
    if (p > 90.0F)
        p -= 360.0F;
    first = 1.0F - std::cos(p * kPi / 180.0F);
    const float e = std::fabs(p);
    float c = 0.0F;
    if (e >= 40.0F)
    {
        // At 65 degrees t and c are both 0.5; at 45, t is 0.1 and c only 0.028, so the floor of
        // 0.1 still holds there.
        const float t = std::min(std::max((e - 40.0F) / 50.0F, 0.0F), 1.0F);
        c = t * t * (3.0F - 2.0F * t);
    }
    second = c > 0.1F ? c : 0.1F;
}
