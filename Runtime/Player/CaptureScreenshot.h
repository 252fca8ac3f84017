#pragma once
// Screenshots. A script asks for one with a path and a size factor; at the end of the frame
// (UpdateCaptureScreenshot, from the player loop) the frame is read back, or for a factor of 2 or
// more rendered again n x n times with sub-pixel-shifted cameras and interleaved into one image
// n times wider and higher, then written as a 3-channel PNG by the unnamed writer thread. One
// request is pending at most (a later one replaces it) and one file is written at a time: a
// capture waits for the previous write first.
//
// Main thread, except WriteImageAsyncThread, which runs on the writer thread (or, for
// CaptureScreenshotImmediate, on the caller's) and owns its job.
#include <cstdint>

#include "Runtime/Core/Containers/TavloStr.h"

class Image;

// Largest size factor; requests are held to 0..kMaxScreenshotSuperSize.
constexpr int kMaxScreenshotSuperSize = 16;

struct ScreenshotWriteJob
{
    TavloStr path;
    Image* image = nullptr; // owned by the job
};

// Remembers a request: the path made absolute against the current directory, the factor held to
// 0..16 (0 and 1 are the screen's size).
void QueueScreenshot(const TavloStr& path, int superSize);
bool IsScreenshotQueued();
// The pending request's factor (after holding); 0 without one.
int GetQueuedScreenshotSuperSize();
// Takes the pending request, if any. A read that fails (any tile of a tiled capture) or an image
// that cannot be allocated logs "Failed to capture screen shot" and writes nothing; the request is
// dropped either way.
void UpdateCaptureScreenshot();
// Reads the rectangle of the current frame and writes it on the calling thread.
void CaptureScreenshotImmediate(const TavloStr& path, int x, int y, int width, int height);
// Waits for the write in progress, if any (shut-down, tests).
void FinishAllCaptureScreenshot();

// The body of a write: converts the job's image to "RGB 24 bit", writes it as PNG ("Failed to
// store screen shot" when that fails), then frees the image and the job.
void* WriteImageAsyncThread(void* job);
// The same work on an image the caller keeps: true when the file was written.
bool WriteScreenshotImage(Image& image, const TavloStr& path);
// Copies a w x h tile of a tiled capture into the result of (w*n) x (h*n) pixels: tile pixel
// (column c, row r) goes to result pixel (c*n + column, r*n + row). Both images "RGBA 32 bit".
void InterleaveScreenshotTile(const Image& tile, Image& result, int n, int row, int column);
// The same for the n tiles of one row at once (tiles[j] is column j): every result line of that
// row is written in one pass.
void InterleaveScreenshotTileRow(const Image* tiles, Image& result, int n, int row);
