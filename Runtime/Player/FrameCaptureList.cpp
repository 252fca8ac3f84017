/*
 * Keeps a sorted list of frame numbers and a folder, and turns a listed frame into a queued
 * screenshot. An empty path is the sign throughout that a frame is not listed.
 */
#include "Runtime/Player/FrameCaptureList.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Player/CaptureScreenshot.h"

namespace
{
std::vector<int> s_Frames; // sorted, unique, all >= 1
std::string s_Folder;
} // namespace

void SetFrameCaptureList(const std::vector<int>& frames, const std::string& folder)
{
    s_Frames.clear();
    for (int frame : frames)
        if (frame >= 1)
            s_Frames.push_back(frame);
    std::sort(s_Frames.begin(), s_Frames.end());
    // unique drops only neighbouring repeats, so it needs the sort; the binary search in
    // FrameCapturePath needs it too.
    s_Frames.erase(std::unique(s_Frames.begin(), s_Frames.end()), s_Frames.end());
    s_Folder = folder;
    if (s_Folder.empty())
        s_Frames.clear();
}

std::string FrameCaptureFileName(int frame)
{
    char name[32];
    snprintf(name, sizeof(name), "frame-%04d.png", frame);
    return name;
}

std::string FrameCapturePath(int frame)
{
    if (!std::binary_search(s_Frames.begin(), s_Frames.end(), frame))
        return std::string();
    return AppendPathName(s_Folder, FrameCaptureFileName(frame));
}

bool QueueFrameCapture(int frame)
{
    const std::string path = FrameCapturePath(frame);
    if (path.empty())
        return false;
    // A factor of 0 reads the frame back without rendering it again.
    QueueScreenshot(TavloStr(path.c_str()), 0);
    return true;
}
