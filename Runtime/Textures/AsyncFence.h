#pragma once
// The fence of one streamed texture upload: completed once the instruction's version differs from
// the one recorded when it was queued. Instructions are recycled, never freed while the upload
// manager lives, so a fence can be tested from any thread at any time.
#include <cstdint>

struct FileTextureUploadInstruction;

struct AsyncFence
{
    FileTextureUploadInstruction* instruction = nullptr; // null: no fence
    uint32_t version = 0;
};
