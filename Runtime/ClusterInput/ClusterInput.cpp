/*
 * Fills an entry's value fields from its device and carries them through the cluster message.
 * Update builds the device key once, then asks the module for the value that the entry's type
 * calls for. The writing TransferState packs the fields and the reading one unpacks them on the
 * receiving node, so both must keep the same field order and sizes.
 */
#include "Runtime/ClusterInput/ClusterInput.h"

#include "Runtime/ClusterInput/ClusterInputModule.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

// Offsets within the 33 bytes: button 0, axis 1, position 5, rotation 17. Writing the byte and the
// floats separately keeps struct padding out of the message.
void ClusterInput::TransferState(StreamedBinaryWrite<false>& transfer)
{
    CachedWriter& writer = transfer.GetCachedWriter();
    const uint8_t button = m_ButtonValue ? 1 : 0;
    writer.Write(&button, 1);
    const float values[8] = {m_AxisValue,  m_Position.x, m_Position.y, m_Position.z,
                             m_Rotation.x, m_Rotation.y, m_Rotation.z, m_Rotation.w};
    writer.Write(values, sizeof(values));
}

bool ClusterInput::TransferState(StreamedBinaryRead<false>& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    // Checked before the first read, so an entry is either taken whole or left untouched.
    if (reader.GetBytesLeft() < kClusterInputStateSize)
    {
        reader.ReportCorruptedData("the cluster-input state is cut short");
        return false;
    }
    uint8_t button = 0;
    float values[8];
    reader.Read(&button, 1);
    reader.Read(values, sizeof(values));
    m_ButtonValue = button != 0;
    m_AxisValue = values[0];
    m_Position = Vector3f(values[1], values[2], values[3]);
    m_Rotation = Quaternionf(values[4], values[5], values[6], values[7]);
    return true;
}

const char* ClusterInput::GetInputTypeIDString(int type)
{
    switch (type)
    {
    case kClusterInputButton:
        return "button";
    case kClusterInputAxis:
        return "axis";
    case kClusterInputTracker:
        return "tracker";
    case kClusterInputCustom:
        return "custom";
    default:
        return "";
    }
}

// Until the first Update has built the key it is empty and matches no device, so the answer is
// false.
bool ClusterInput::ConnectedToServer() const
{
    const ClusterInputModule* module = GetClusterInputModule();
    return module != nullptr && module->CheckConnection(m_DeviceKey);
}

void ClusterInput::Update()
{
    ClusterInputModule* module = GetClusterInputModule();
    if (module == nullptr)
        return;
    if (m_KeyPending)
    {
        // Built once: type axis and name Wand give "axisWand". Later edits do not rebuild it, and
        // the server address is no part of it.
        m_KeyPending = false;
        m_DeviceKey = std::string(GetInputTypeIDString(m_Type)) + m_DeviceName.c_str();
    }
    const std::string device = m_DeviceName.c_str();
    const std::string server = m_ServerUrl.c_str();
    switch (m_Type)
    {
    case kClusterInputTracker:
        m_Position = module->GetTrackerPosition(m_DeviceKey, device, server, m_Index);
        m_Rotation = module->GetTrackerRotation(m_DeviceKey, device, server, m_Index);
        break;
    case kClusterInputAxis:
        m_AxisValue = module->GetAxisValue(m_DeviceKey, device, server, m_Index);
        break;
    case kClusterInputButton:
        m_ButtonValue = module->GetButtonValue(m_DeviceKey, device, server, m_Index);
        break;
    // Custom entries read no device, so the values a script set stay as they are.
    default:
        break;
    }
}
