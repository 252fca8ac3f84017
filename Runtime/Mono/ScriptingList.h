#pragma once
// Filling a caller's generic list (the core library's List<T>) from a binding: the list's items
// array, count and version are written in place, so the caller sees the result in its own list.
// Main thread.
#include "Runtime/Mono/MonoTypes.h"

namespace Scripting
{
// Makes the list's items array hold at least count elements: a shorter one (or none) is replaced
// by a new array of exactly count elements of the list's element class. Returns the items array
// to write elements 0 to count-1 into; null for null, anything but a List<T>, or a list whose
// elements are not elementSize bytes.
MonoArray* PrepareListForFill(MonoObject* list, int elementSize, int count);
// Ends the fill: with reference elements the slots from count on are set to null; the count
// becomes count and the version goes up by one (also for an empty result).
void FinishListFill(MonoObject* list, int count, bool referenceElements);
// A whole fill of plain (non-reference) elements: prepares the list for count elements, copies
// count * elementSize bytes from data into them and finishes the fill. Null data fills nothing and
// leaves the list empty; a list the fill refuses is left as it was.
void CopyIntoList(MonoObject* list, int elementSize, const void* data, int count);
// The list's items array and its count, the count capped at the array's real length (a list's
// fields can be written by reflection). False, with null and 0, for null or anything but a List<T>.
bool GetListItems(MonoObject* list, MonoArray*& items, int& count);
// GetListItems for a list whose elements are elementSize bytes: false, with null and 0, for any
// other list, so that a reader of records never walks a list of smaller elements.
bool GetListItemsOfSize(MonoObject* list, int elementSize, MonoArray*& items, int& count);
// Sets the list's count of items in use, held to 0 .. its items array's length so that the list
// never claims elements it has no room for. False for null or anything but a List<T>.
bool SetListCount(MonoObject* list, int count);
} // namespace Scripting
