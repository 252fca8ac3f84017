/*
 * Supplies the class registration that goes with the object declaration in PreloadData's header.
 */
#include "Runtime/Persistence/PreloadData.h"

TAVLO_IMPLEMENT_CLASS(PreloadData, "PreloadData", "", 150, kClassNone);
