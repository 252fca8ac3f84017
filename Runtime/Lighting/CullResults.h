#pragma once
// The results of one camera's cull, owned by the caller of the cull for that camera's turn. Empty
// until scene culling fills it.
struct CullResults
{
    bool culled = false;
};
