#include "Runtime/Meshes/Mesh.h"

TAVLO_IMPLEMENT_CLASS(Mesh, "Mesh", "", 43, kClassNone);
