#pragma once
// Runs a piece of a test in a child process whose address space may grow by at most headroom bytes
// beyond what it holds at the start: a reader that sizes a buffer from damaged stored sizes fails
// its allocation there (a false result or an abort) instead of quietly reserving gigabytes.
#include <cstddef>
#include <functional>

// The body's result (0 to 255) as the child's exit status; -1 when the ceiling could not be set,
// 256 + signal number when the child was killed (an aborted allocation, say).
int RunUnderAddressSpaceCeiling(size_t headroom, const std::function<int()>& body);
