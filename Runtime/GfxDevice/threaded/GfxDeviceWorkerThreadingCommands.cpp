// The worker's decoders of the commands for stereo and displays, asynchronous uploads and the streams and device the
// worker serves (GfxDevice.h sections 20 and 21). Each reads its payload in the order the client wrote it
// (GfxCommandStream.h) and runs it on the real device; GfxDeviceWorkerCommands.cpp dispatches to them from the command
// list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

bool GfxDeviceWorker::DecodeQuit(ThreadedStreamBuffer&)
{
    m_Quit = true;
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeSetStereoTarget(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetStereoTarget(ReadItem<int32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetSinglePassStereo(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetSinglePassStereo(SinglePassStereo(ReadItem<int32_t>(stream)));
    return true;
}

bool GfxDeviceWorker::DecodeSendVRDeviceEvent(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdPair32 p = ReadItem<GfxCmdPair32>(stream);
    device.SendVRDeviceEvent(p.first, p.second);
    return true;
}

bool GfxDeviceWorker::DecodeExecuteAsync(ThreadedStreamBuffer& stream)
{
    if (ThreadedStreamBuffer* jobStream = ReadPointer<ThreadedStreamBuffer>(stream))
        m_CurrentStream = jobStream;
    return true;
}

bool GfxDeviceWorker::DecodeReleaseClientDevice(ThreadedStreamBuffer& stream)
{
    ReleaseClientDevice(ReadPointer<GfxDevice>(stream));
    m_CurrentStream = m_MainStream;
    return true;
}

bool GfxDeviceWorker::DecodeSetDisplayTarget(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The client answered true without waiting; a refusal is only seen here, and a display's
    // refusal is said once, not every frame.
    const uint32_t display = ReadItem<uint32_t>(stream);
    if (!device.SetDisplayTarget(display))
    {
        const uint32_t bit = display < 32 ? 1u << display : 0u;
        if ((m_RefusedDisplays & bit) == 0)
            ErrorString(Format("The graphics device could not render to display %u", display).c_str());
        m_RefusedDisplays |= bit;
    }
    return true;
}

bool GfxDeviceWorker::DecodeAsyncResourceUpload(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const int32_t timeSlice = ReadItem<int32_t>(stream);
    const int32_t bufferSize = ReadItem<int32_t>(stream);
    device.AsyncResourceUpload(timeSlice, bufferSize, ReadItem<TextureID>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSyncAsyncResourceUpload(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const TextureID texture = ReadItem<TextureID>(stream);
    const AsyncFence fence = ReadItem<AsyncFence>(stream);
    device.SyncAsyncResourceUpload(texture, fence, ReadItem<int32_t>(stream));
    return true;
}
