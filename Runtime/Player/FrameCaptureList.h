#pragma once
// The frames a run asks to keep as pictures: before frame N of the list runs, a screenshot of the
// screen's size is queued, so that the frame's back buffer is read back once it is rendered (before
// it is presented) and written as "<folder>/frame-<N>.png" through the screenshot writer. A script's
// own screenshot request in that frame replaces the listed one. Main thread.
#include <string>
#include <vector>

// Replaces the list: frames counted from 1 (others are dropped), in any order, repeats allowed.
// An empty list or folder captures nothing.
void SetFrameCaptureList(const std::vector<int>& frames, const std::string& folder);
// "frame-0001.png": the number zero-padded to four digits (more digits when it needs them).
std::string FrameCaptureFileName(int frame);
// The file of frame when the list holds it, else "".
std::string FrameCapturePath(int frame);
// Queues the capture of frame when the list holds it; true when it did.
bool QueueFrameCapture(int frame);
