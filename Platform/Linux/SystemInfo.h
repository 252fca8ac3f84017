#pragma once
// Facts about the machine that the shared engine code asks the platform for. Callable from any
// thread.
namespace systeminfo
{
// The number of online logical processors; 1 when the system cannot tell.
int GetProcessorCount();
// Tests stand in a processor count of their own (a value of 0 or less restores the real one).
void SetProcessorCountOverride(int count);
}
