// The threaded client's display-list recording.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

bool GfxDeviceClient::BeginRecording()
{
    if (m_RecordingDepth != 0 || m_Contexts[1] == nullptr)
    {
        ErrorString("BeginRecording while a display list is already being recorded");
        return false;
    }
    // A list is replayed through the ring or the worker: a client with neither would record the
    // work and never do it. Its callers then apply their state directly.
    if (!m_Serializing && m_Worker == nullptr)
        return false;
    DisplayListContext& recording = *m_Contexts[1];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        recording.stageActive[stage] = m_ShadersActive[stage];
    recording.shaderStateRecorded = false;
    recording.stencilRef = 0;
    m_RecordingDepth = 1;
    m_IsRecording = true;
    m_CurrentContext = &recording;
    m_CurrentStream = recording.stream;
    m_Threaded = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet& properties)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingDepth == 0)
    {
        ErrorString("EndRecording without BeginRecording");
        return false;
    }
    DisplayListContext& recording = *m_Contexts[1];
    GfxCommandWriter(*recording.stream, true).Command(kGfxCmd_EndDisplayList);
    // Bytes the stream could not hold leave commands cut short: such bytes are never replayed, and
    // the recorded work is lost (the stream has said why).
    ThreadedDisplayList* list = recording.stream->HasFailedWrite()
                                    ? nullptr
                                    : TAVLO_NEW(ThreadedDisplayList, kMemGfxThread)(
                                          recording.stream->GetBuffer(), recording.stream->GetCurrentSize(), recording);
    // A patch that could not be stored, while recording or in the list's copy, leaves recorded bytes
    // that a later call would not rewrite: the work happens now, the list is not kept.
    const bool recordable = list != nullptr && !recording.notRecordable && !recording.patchInfo.lostPatch &&
                            !list->GetPatchableData().patchInfo.lostPatch;
    recording.Reset();
    m_RecordingDepth = 0;
    m_IsRecording = false;
    m_Threaded = m_Serializing;
    m_CurrentContext = m_Contexts[0];
    m_CurrentStream = m_Contexts[0]->stream;
    if (list == nullptr)
        return false;
    // The recorded work happens now as well.
    list->Call(properties);
    if (!recordable)
    {
        list->Release();
        return false;
    }
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextureName(texture, name);
        return;
    }
    m_CurrentContext->notRecordable = true;
    GfxCmdTextureName command = {};
    command.texture = texture;
    command.length = GfxCommandWriter::NameLength(name);
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetTextureName);
    writer.Value(command);
    writer.NameBytes(name);
}
