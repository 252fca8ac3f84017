#pragma once
// Checks an assembly file before its bytes are handed to the managed runtime, whose image loader and
// compiler trust some stored offsets, sizes and tokens (an offset near 4 GiB wraps its bounds check and
// it reads outside the file; a token past its table ends the process on an assertion): the DOS and PE
// headers, the section table, the runtime header, the metadata root with its stream headers, every
// table row with its heap, table and coded indices, and the bodies of the methods compiled from their
// code (header, code size, exception clauses, opcodes and their operands, branch targets and tokens).
// Types and stack shapes are not verified: the runtime refuses such code itself, without ending.
// Safe to call from any thread; reads only the given bytes.
#include <cstddef>
#include <cstdint>

// Null when the assembly is sound; otherwise what is wrong, for the log.
const char* FindAssemblyImageFault(const uint8_t* data, size_t size);
