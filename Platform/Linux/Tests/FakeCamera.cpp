/*
 * Answers the stat, open, ioctl, mmap, munmap and close calls of the capture code from a list of
 * FakeCamera records in memory. The calls share that file-wide list, and a descriptor is simply an
 * index into it. A capture run sets a format, requests buffers, maps and queues them, switches
 * streaming on and then dequeues what the test's Deliver has moved from queued to ready. Failures
 * set errno and return -1, or MAP_FAILED from mmap.
 */
#include "Platform/Linux/Tests/FakeCamera.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/videodev2.h>
#include <sys/mman.h>

namespace
{
std::vector<FakeCamera> s_Cameras;
constexpr off_t kPage = 4096;

// The pointer leads into the vector, so it holds only until the list grows or shrinks; ioctl and
// mmap look it up afresh.
FakeCamera* CameraOf(int fd)
{
    return fd >= 0 && size_t(fd) < s_Cameras.size() ? &s_Cameras[size_t(fd)] : nullptr;
}

int Fail(int error)
{
    errno = error;
    return -1;
}

int CameraNumber(const char* path)
{
    const char prefix[] = "/dev/video";
    if (strncmp(path, prefix, sizeof(prefix) - 1) != 0)
        return -1;
    const int n = atoi(path + sizeof(prefix) - 1);
    // A negative number turns into a huge size_t and fails the range check, so one comparison
    // covers both ends.
    return size_t(n) < s_Cameras.size() && s_Cameras[size_t(n)].present ? n : -1;
}

int CameraStat(const char* path, struct stat* st)
{
    // No file type is filled in: st_mode stays 0 and only the return value tells whether the node
    // exists.
    memset(st, 0, sizeof(*st));
    return CameraNumber(path) >= 0 ? 0 : Fail(ENOENT);
}

int CameraOpen(const char* path, int)
{
    const int n = CameraNumber(path);
    if (n < 0)
        return Fail(ENOENT);
    FakeCamera& camera = s_Cameras[size_t(n)];
    if (camera.openFails)
        return Fail(EACCES);
    ++camera.opens;
    return n;
}

// What the driver makes of a format: refused pixel formats fail, sizes are cut to the limit;
// any other format is the camera's own and accepted.
bool Adjust(const FakeCamera& camera, v4l2_pix_format& pix)
{
    if ((pix.pixelformat == V4L2_PIX_FMT_YUYV && !camera.yuyv) ||
        (pix.pixelformat == V4L2_PIX_FMT_RGB32 && !camera.rgb32))
        return false;
    if (camera.maxWidth != 0 && pix.width > camera.maxWidth)
        pix.width = camera.maxWidth;
    if (camera.maxHeight != 0 && pix.height > camera.maxHeight)
        pix.height = camera.maxHeight;
    // A YUYV request for 640x480 with maxWidth 320 ends at 320 * 2 = 640 bytes per line and 640 *
    // 480 = 307200 bytes per image.
    const uint32_t bpp = pix.pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 4;
    pix.bytesperline = pix.width * bpp;
    pix.sizeimage = pix.bytesperline * pix.height;
    return true;
}

int CameraIoctl(int fd, unsigned long request, void* argument)
{
    FakeCamera* camera = CameraOf(fd);
    if (camera == nullptr)
        return Fail(EBADF);
    switch (request)
    {
    case VIDIOC_QUERYCAP:
    {
        if (camera->queryCapFails)
            return Fail(EIO);
        auto* cap = static_cast<v4l2_capability*>(argument);
        memset(cap, 0, sizeof(*cap));
        memcpy(cap->card, camera->card.data(), std::min(camera->card.size(), sizeof(cap->card)));
        cap->capabilities = camera->capabilities;
        return 0;
    }
    case VIDIOC_G_PARM:
        return 0;
    case VIDIOC_S_PARM:
        camera->setParmDenominator =
            int(static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe.denominator);
        return 0;
    case VIDIOC_G_FMT:
    {
        auto* format = static_cast<v4l2_format*>(argument);
        format->fmt.pix.width = camera->width;
        format->fmt.pix.height = camera->height;
        format->fmt.pix.pixelformat = camera->pixelFormat;
        format->fmt.pix.bytesperline = camera->width * camera->BytesPerPixel();
        format->fmt.pix.sizeimage = format->fmt.pix.bytesperline * camera->height;
        return 0;
    }
    case VIDIOC_TRY_FMT:
        return Adjust(*camera, static_cast<v4l2_format*>(argument)->fmt.pix) ? 0 : Fail(EINVAL);
    case VIDIOC_S_FMT:
    {
        // Counted before any refusal, so busy and rejected attempts show up too. With busyAnswers
        // 2 the third call is the first to reach Adjust.
        ++camera->setFormatCalls;
        if (camera->busyAnswers > 0)
        {
            --camera->busyAnswers;
            return Fail(EBUSY);
        }
        v4l2_pix_format& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
        if (!Adjust(*camera, pix))
            return Fail(EINVAL);
        camera->width = pix.width;
        camera->height = pix.height;
        camera->pixelFormat = pix.pixelformat;
        return 0;
    }
    case VIDIOC_REQBUFS:
    {
        auto* request = static_cast<v4l2_requestbuffers*>(argument);
        // The smaller of wish and grant goes back to the caller: 10 asked with a grant of 8 gives
        // 8. A grant of 0 fails and leaves the earlier buffers in place.
        request->count = std::min(request->count, camera->grantBuffers);
        if (request->count == 0)
            return Fail(EINVAL);
        camera->buffers.assign(request->count,
                               std::vector<uint8_t>(camera->width * camera->height * camera->BytesPerPixel()));
        return 0;
    }
    case VIDIOC_QUERYBUF:
    {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= camera->buffers.size())
            return Fail(EINVAL);
        buffer->length = uint32_t(camera->buffers[buffer->index].size());
        // The offset is a token, not a real position: buffer 2 gets 8192, and CameraMmap divides
        // by kPage to get 2 back, however large the buffers are.
        buffer->m.offset = uint32_t(buffer->index * kPage);
        return 0;
    }
    case VIDIOC_QBUF:
        camera->queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
        return 0;
    case VIDIOC_DQBUF:
    {
        // Tested ahead of the empty queue, so an unplugged camera reports ENODEV and not the
        // EAGAIN that means no frame yet.
        if (camera->unplugged)
            return Fail(ENODEV);
        if (!camera->streaming || camera->ready.empty())
            return Fail(EAGAIN);
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        buffer->index = camera->ready.front().index;
        buffer->sequence = camera->ready.front().sequence;
        // A frame of the camera's current size, which may have changed since its buffers were made.
        buffer->bytesused = camera->width * camera->height * camera->BytesPerPixel();
        camera->ready.pop_front();
        return 0;
    }
    case VIDIOC_STREAMON:
        camera->streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        camera->streaming = false;
        // Both queues are emptied, so after a restart Deliver returns false until buffers are
        // queued again.
        camera->queued.clear();
        camera->ready.clear();
        return 0;
    default:
        return Fail(ENOTTY);
    }
}

void* CameraMmap(void*, size_t length, int, int, int fd, off_t offset)
{
    FakeCamera* camera = CameraOf(fd);
    const size_t index = size_t(offset / kPage);
    if (camera == nullptr || index >= camera->buffers.size() || length > camera->buffers[index].size())
    {
        errno = EINVAL;
        return MAP_FAILED;
    }
    ++camera->maps;
    return camera->buffers[index].data();
}

int CameraMunmap(void* address, size_t)
{
    // A mapping is the buffer's own storage, so its address identifies the camera. Nothing is
    // freed; only the count changes.
    for (FakeCamera& camera : s_Cameras)
    {
        for (const std::vector<uint8_t>& buffer : camera.buffers)
        {
            if (buffer.data() == address)
            {
                ++camera.unmaps;
                return 0;
            }
        }
    }
    return Fail(EINVAL);
}

int CameraClose(int)
{
    return 0;
}

const V4L2Calls kFakeCalls = {CameraStat, CameraOpen, CameraIoctl, CameraMmap, CameraMunmap, CameraClose};
} // namespace

FakeCameras::FakeCameras()
{
    s_Cameras.clear();
    SetV4L2Calls(&kFakeCalls);
}

FakeCameras::~FakeCameras()
{
    // The table is withdrawn before the cameras it answers from are cleared.
    SetV4L2Calls(nullptr);
    s_Cameras.clear();
}

std::vector<FakeCamera>& FakeCameras::Cameras()
{
    return s_Cameras;
}
