/*
 * Polls the active VR device through the callbacks in its configuration and turns the answers into
 * named poses, virtual joystick input and view matrices. UpdateTrackedDevices refills the pose map
 * through StoreNode, derives the centre eye and drops nodes that were not reported; the pose
 * getters read that map until the next update. Reference transforms are recorded once and composed
 * with node poses in those getters. The two eye pointers refer into the pose map, so clearing the
 * map and fetching them again must stay together, as in ClearAllReferenceTransforms.
 */
#include "Runtime/VR/VRInput.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/VirtualJoystickManager.h"
#include "Runtime/Objects/Transform.h"

const char* const VRInput::kLeftEyeName = "HMD1_LeftEye";
const char* const VRInput::kRightEyeName = "HMD1_RightEye";
const char* const VRInput::kCenterEyeName = "HMD1_CenterEye";

namespace
{
// The arrays handed to the device are filled with these two markers first, so a button or axis the
// device leaves alone is told apart from one it reports as zero.
const uint8_t kButtonNotReported = 0xFF;
const float kAxisNotReported = 255.0f;

std::string BoundedName(const char* name, size_t capacity)
{
    // A name that fills its buffer has no terminator, so the scan stops at capacity: 64 bytes
    // without a zero give a 64-character string.
    return std::string(name, strnlen(name, capacity));
}

bool IsFiniteVector(const TavloVRVector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Unit length computed in double, so large finite components neither overflow nor give NaN; a
// zero or unusable quaternion is the identity.
Quaternionf NormalizedOrIdentity(double x, double y, double z, double w)
{
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // Negated so that a NaN length is caught too. As an ordinary case, (0, 0, 0, 2) has length 2
    // and becomes (0, 0, 0, 1).
    if (!(length > 0.0) || !std::isfinite(length))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(float(x / length), float(y / length), float(z / length), float(w / length));
}

Transform* ExistingTransform(PPtr<Transform> reference)
{
    if (reference.IsNull())
        return nullptr;
    return reference;
}
} // namespace

VRInput::VRInput(TavloVRDeviceSpecificConfiguration* configuration) : m_Configuration(configuration)
{
    // Nothing is recorded yet, so no transform is touched; the call is needed because it creates
    // the eye entries and sets the eye pointers, which GetEyeSeparation reads without a null
    // check.
    ResetAllReferenceTransforms();
}

VRInput::TrackedDeviceInfo& VRInput::EyeEntry(const char* name)
{
    // Creates the entry at the identity pose when it is missing. Map entries do not move when
    // others are inserted or erased, so the address holds until this entry itself is removed.
    return m_TrackedDevices[name];
}

// A rejected record returns before updated is set: an eye then keeps its last pose, while another
// node is erased at the end of the update unless a good record for it also came.
void VRInput::StoreNode(const TavloVRTrackedDeviceInfo& info)
{
    const bool finite = IsFiniteVector(info.position) && std::isfinite(info.rotation.x) &&
                        std::isfinite(info.rotation.y) && std::isfinite(info.rotation.z) &&
                        std::isfinite(info.rotation.w);
    if (!finite || std::fabs(info.position.x) > kMaxTrackedCoordinate ||
        std::fabs(info.position.y) > kMaxTrackedCoordinate || std::fabs(info.position.z) > kMaxTrackedCoordinate)
    {
        if (!m_ReportedBadRecord)
            WarningString("VR: the device reported a tracked node pose that is not finite or out of range; such "
                          "poses are ignored.");
        m_ReportedBadRecord = true;
        return;
    }
    TrackedDeviceInfo& entry = m_TrackedDevices[BoundedName(info.nodeName, sizeof(info.nodeName))];
    entry.position = Vector3f(info.position.x, info.position.y, info.position.z);
    entry.rotation = NormalizedOrIdentity(info.rotation.x, info.rotation.y, info.rotation.z, info.rotation.w);
    entry.updated = true;
}

void VRInput::UpdateTrackedDevices()
{
    if (m_Configuration != nullptr && m_Configuration->updateTrackingCallback != nullptr)
    {
        TavloVRTrackedDeviceInfo info;
        // Cleared before each call so that fields the device does not write cannot carry over from
        // the previous node. A rotation left at zero becomes the identity in StoreNode.
        std::memset(&info, 0, sizeof(info));
        for (int32_t node = 0; m_Configuration->updateTrackingCallback(node, &info); ++node)
        {
            StoreNode(info);
            std::memset(&info, 0, sizeof(info));
            if (node + 1 == kMaxTrackedNodes)
            {
                if (!m_ReportedTooManyNodes)
                    WarningString(Format("VR: the device reports more than %d tracked nodes; the rest are ignored.",
                                         kMaxTrackedNodes)
                                      .c_str());
                m_ReportedTooManyNodes = true;
                break;
            }
        }

        // Runs after the reported nodes are stored, so an eye missing from this update enters the
        // blend with its last pose.
        m_LeftEye = &EyeEntry(kLeftEyeName);
        m_LeftEye->updated = true;
        m_RightEye = &EyeEntry(kRightEyeName);
        m_RightEye->updated = true;

        const Quaternionf& left = m_LeftEye->rotation;
        // A copy, because the sign change below serves the blend and must not reach the stored
        // entry.
        Quaternionf right = m_RightEye->rotation;
        // q and -q are one orientation: blend the pair on the same side.
        if (Dot(left, right) < 0.0f)
            right = Quaternionf(-right.x, -right.y, -right.z, -right.w);
        // Inserting this entry leaves the reference to the left rotation valid. A pose the device
        // itself reported under the centre name is overwritten.
        TrackedDeviceInfo& center = EyeEntry(kCenterEyeName);
        center.position = m_LeftEye->position * 0.5f + m_RightEye->position * 0.5f;
        // Averages the components and normalizes the sum. With left (0, 0.6, 0, 0.8) and right (0,
        // -0.6, 0, -0.8) the dot product is -1, so right is negated and the result equals left;
        // without that the sum would be zero and the turn lost.
        center.rotation = NormalizedOrIdentity(
            0.5 * double(left.x) + 0.5 * double(right.x), 0.5 * double(left.y) + 0.5 * double(right.y),
            0.5 * double(left.z) + 0.5 * double(right.z), 0.5 * double(left.w) + 0.5 * double(right.w));
        center.updated = true;
    }

    // The three eye entries stay whatever the device reports: the eye references, the separation
    // and the view matrices read them (a device without the tracking callback keeps them at the
    // identity pose).
    for (auto it = m_TrackedDevices.begin(); it != m_TrackedDevices.end();)
    {
        const bool eyeEntry = it->first == kLeftEyeName || it->first == kRightEyeName || it->first == kCenterEyeName;
        if (!it->second.updated && !eyeEntry)
        {
            it = m_TrackedDevices.erase(it);
            continue;
        }
        // Lowered for the next update, where a raised flag has to mean reported this time.
        it->second.updated = false;
        ++it;
    }
}

void VRInput::UpdateControllerInput()
{
    if (m_Configuration == nullptr || m_Configuration->getControllerStates == nullptr)
        return;
    TavloVRControllerState states[kMaxControllers];
    for (TavloVRControllerState& state : states)
    {
        std::memset(state.controllerName, 0, sizeof(state.controllerName));
        for (float& axis : state.axes)
            axis = kAxisNotReported;
        std::memset(state.buttons, kButtonNotReported, sizeof(state.buttons));
    }
    uint8_t anyJoystick[kControllerButtons];
    std::memset(anyJoystick, kButtonNotReported, sizeof(anyJoystick));
    m_Configuration->getControllerStates(states, kMaxControllers);

    // Known controllers start as disconnected and those named below are set back, so the last loop
    // reports one that vanished as disconnected.
    for (auto& controller : m_ConnectedControllers)
        controller.second = false;

    InputManager* input = GetInputManagerPtr();
    for (const TavloVRControllerState& state : states)
    {
        const std::string name = BoundedName(state.controllerName, sizeof(state.controllerName));
        // The list ends at the first empty name; entries behind a gap are not read.
        if (name.empty())
            break;
        // The limit applies to new names, so a controller already known keeps working when the
        // table is full.
        if (m_ConnectedControllers.count(name) == 0 && m_ConnectedControllers.size() >= kMaxControllerNames)
        {
            if (!m_ReportedTooManyControllers)
                WarningString(Format("VR: the device names more than %d controllers; the others are ignored.",
                                     int(kMaxControllerNames))
                                  .c_str());
            m_ReportedTooManyControllers = true;
            continue;
        }
        int index = GetVirtualJoystickIndex(name.c_str());
        if (index < 0)
            index = ConnectVirtualJoystick(name.c_str());
        // Numbers start at 1 because joystick 0 stands for the combined buttons below. An index of
        // -1 would give 0, so negative indices are skipped before a key is set.
        const int joystick = index + 1;
        m_ConnectedControllers[name] = true;
        if (input == nullptr || index < 0)
            continue;
        for (int b = 0; b < kControllerButtons; ++b)
        {
            const uint8_t value = state.buttons[b];
            if (value == kButtonNotReported)
                continue;
            // Joysticks past the input manager's last have no key codes.
            if (const int key = JoystickButtonToKey(joystick, b))
                input->SetKeyState(key, value != 0);
            // The first report replaces the marker and later ones are OR-ed in: 0 from one
            // controller and 1 from another give 1, so the combined button stays down while either
            // holds it.
            anyJoystick[b] = anyJoystick[b] == kButtonNotReported ? value : uint8_t(anyJoystick[b] | value);
        }
        for (int a = 0; a < kControllerAxes; ++a)
        {
            const float value = state.axes[a];
            if (std::isfinite(value) && value < kAxisNotReported)
                input->SetJoystickPosition(joystick, a, value);
        }
    }

    if (input != nullptr)
        for (int b = 0; b < kControllerButtons; ++b)
            if (anyJoystick[b] != kButtonNotReported)
                if (const int key = JoystickButtonToKey(0, b))
                    input->SetKeyState(key, anyJoystick[b] != 0);

    for (const auto& controller : m_ConnectedControllers)
        SetVirtualJoystickConnectedState(controller.first.c_str(), controller.second);
}

void VRInput::InsertReferenceTransformIfNecessary(PPtr<Transform> reference)
{
    Transform* transform = ExistingTransform(reference);
    // Recording happens once per transform: a second record would capture a pose that tracking has
    // already moved, and the original could not be restored.
    if (transform == nullptr || m_ReferenceTransforms.count(reference.GetInstanceID()) != 0)
        return;
    ReferenceTransform& recorded = m_ReferenceTransforms[reference.GetInstanceID()];
    recorded.localPosition = transform->GetLocalPosition();
    recorded.localRotation = transform->GetLocalRotation();
    recorded.inverseMatrix.SetTRInverse(recorded.localPosition, recorded.localRotation);
    if (m_Configuration != nullptr && m_Configuration->referenceTransformAdded != nullptr)
    {
        TavloVRVector3f position = {recorded.localPosition.x, recorded.localPosition.y, recorded.localPosition.z};
        TavloVRQuaternionf rotation = {recorded.localRotation.x, recorded.localRotation.y, recorded.localRotation.z,
                                       recorded.localRotation.w};
        m_Configuration->referenceTransformAdded(reference.GetInstanceID(), &position, &rotation);
    }
}

bool VRInput::HasReferenceTransform(PPtr<Transform> transform) const
{
    // Looks up by instance ID alone, so the record of a destroyed transform still counts until the
    // records are cleared.
    return m_ReferenceTransforms.count(transform.GetInstanceID()) != 0;
}

VRInput::ReferenceTransform VRInput::GetReferenceTransform(PPtr<Transform> transform) const
{
    const auto found = m_ReferenceTransforms.find(transform.GetInstanceID());
    return found != m_ReferenceTransforms.end() ? found->second : ReferenceTransform();
}

void VRInput::ResetAllReferenceTransforms()
{
    for (const auto& [instanceID, recorded] : m_ReferenceTransforms)
    {
        if (Transform* transform = ExistingTransform(PPtr<Transform>(instanceID)))
        {
            transform->SetLocalPosition(recorded.localPosition);
            transform->SetLocalRotation(recorded.localRotation);
        }
    }
    ClearAllReferenceTransforms();
}

void VRInput::ClearAllReferenceTransforms()
{
    // Clearing the nodes leaves both eye pointers dangling, so they must be fetched again before
    // anything reads them.
    m_ReferenceTransforms.clear();
    m_TrackedDevices.clear();
    m_LeftEye = &EyeEntry(kLeftEyeName);
    m_RightEye = &EyeEntry(kRightEyeName);
    EyeEntry(kCenterEyeName);
    if (m_Configuration != nullptr && m_Configuration->referenceTransformsCleared != nullptr)
        m_Configuration->referenceTransformsCleared();
}

// The pointer leads into the map and holds until the node is erased by an update or the map is
// cleared.
const VRInput::TrackedDeviceInfo* VRInput::FindNode(const std::string& name) const
{
    const auto found = m_TrackedDevices.find(name);
    return found != m_TrackedDevices.end() ? &found->second : nullptr;
}

Vector3f VRInput::GetLocalPosition(const std::string& name, PPtr<Transform> reference) const
{
    const TrackedDeviceInfo* node = FindNode(name);
    if (node == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (ExistingTransform(reference) == nullptr)
        return node->position;
    const ReferenceTransform recorded = GetReferenceTransform(reference);
    // The node's offset is turned into the reference's frame first. With a recorded position (1,
    // 0, 0) turned 180 degrees about y, a node at (0, 0, 2) ends at (1, 0, -2). A transform
    // without a record uses the identity, leaving the node's position as it is.
    return recorded.localPosition + RotateVectorByQuat(recorded.localRotation, node->position);
}

Quaternionf VRInput::GetLocalRotation(const std::string& name, PPtr<Transform> reference) const
{
    const TrackedDeviceInfo* node = FindNode(name);
    if (node == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    if (ExistingTransform(reference) == nullptr)
        return node->rotation;
    // The reference rotation stands on the left so that the node's turn happens within the
    // reference's frame; swapping the two gives another orientation.
    return GetReferenceTransform(reference).localRotation * node->rotation;
}

// Builds the product from the left, so a world point meets the factors in reverse: the parent's
// inverse, the reference's inverse, the node's inverse translation and rotation, then the z flip.
// An unknown node contributes nothing.
Matrix4x4f VRInput::GetWorldToCameraMatrix(const std::string& name, PPtr<Transform> reference) const
{
    Matrix4x4f matrix;
    // Camera space looks down negative z.
    matrix.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    if (const TrackedDeviceInfo* node = FindNode(name))
    {
        Matrix4x4f rotation;
        QuaternionToMatrix(Conjugate(node->rotation), rotation);
        matrix *= rotation;
        Matrix4x4f translation;
        translation.SetTranslate(-node->position);
        matrix *= translation;
    }
    const Transform* transform = ExistingTransform(reference);
    if (transform == nullptr)
        return matrix;
    matrix *= GetReferenceTransform(reference).inverseMatrix;
    if (const Transform* parent = transform->GetParent())
    {
        const Vector3f scale = parent->GetWorldScaleLossy();
        // The parent matrix used below carries no scale, so the offsets gathered so far are scaled
        // here. Under a parent scaled by 2, an eye offset of 0.1 shifts the view by 0.2.
        matrix.Get(0, 3) *= scale.x;
        matrix.Get(1, 3) *= scale.y;
        matrix.Get(2, 3) *= scale.z;
        matrix *= parent->GetWorldToLocalMatrixNoScale();
    }
    return matrix;
}

float VRInput::GetEyeSeparation() const
{
    // Undoing each eye's own rotation puts its offset on its sideways axis, so the result does not
    // depend on where the head faces. Unturned eyes at x = 0.032 and x = -0.032 give 0.064.
    const float right = RotateVectorByQuat(Conjugate(m_RightEye->rotation), m_RightEye->position).x;
    const float left = RotateVectorByQuat(Conjugate(m_LeftEye->rotation), m_LeftEye->position).x;
    return std::fabs(right - left);
}

void VRInput::GetTrackedNodeNames(std::vector<std::string>& out) const
{
    // The three eye names are in the list even before the device's first report, since their
    // entries exist from construction.
    for (const auto& node : m_TrackedDevices)
        out.push_back(node.first);
}
