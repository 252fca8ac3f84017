#include "Runtime/Web/TavloWebStream.h"

void TavloWebStream::UpdateAllTavloWebStreams()
{
    // No download streams exist yet.
}
