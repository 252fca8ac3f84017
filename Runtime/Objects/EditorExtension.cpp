/*
 * Registers EditorExtension with the class system as an abstract class.
 */
#include "Runtime/Objects/EditorExtension.h"

TAVLO_IMPLEMENT_CLASS(EditorExtension, "EditorExtension", "", 18, kClassAbstract);
