// The worker's dispatch: the command list gives each assigned identifier its decoder, so the list
// that numbers the commands for the writer is the one that routes them here. The decoders live in
// GfxDeviceWorker<Topic>Commands.cpp, grouped as GfxDevice.h's sections are.
#include <array>

#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

bool GfxDeviceWorker::RunAssignedCommand(uint32_t command, ThreadedStreamBuffer& stream)
{
    using Decoder = bool (GfxDeviceWorker::*)(ThreadedStreamBuffer&);
    using DecoderTable = std::array<Decoder, kGfxCommandLast - kGfxCommandFirst + 1>;
    // Indexed from kGfxCommandFirst; the identifiers the list leaves out stay null.
    static constexpr DecoderTable kDecoders = []
    {
        DecoderTable table{};
#define GFX_COMMAND_DECODER_SLOT(name, id, text) table[id - kGfxCommandFirst] = &GfxDeviceWorker::Decode##name;
        GFX_COMMAND_LIST(GFX_COMMAND_DECODER_SLOT)
#undef GFX_COMMAND_DECODER_SLOT
        return table;
    }();
    if (command < kGfxCommandFirst || command > kGfxCommandLast)
        return false;
    const Decoder decoder = kDecoders[command - kGfxCommandFirst];
    return decoder != nullptr && (this->*decoder)(stream);
}
