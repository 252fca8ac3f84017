#pragma once
// Checks the headers of an assembly file before its bytes are handed to the managed runtime, whose
// image loader trusts some stored offsets and sizes (an offset near 4 GiB wraps its bounds check and
// it reads outside the file): the DOS and PE headers, the section table, the runtime header and the
// metadata root with its stream headers must all lie inside the file.
#include <cstddef>
#include <cstdint>

// Null when the headers are sound; otherwise what is wrong, for the log.
const char* FindAssemblyImageFault(const uint8_t* data, size_t size);
