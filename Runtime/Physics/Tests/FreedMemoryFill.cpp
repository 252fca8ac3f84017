// Under the address sanitizer, the physics tests fill freed blocks: a walk over a map whose entry a
// handler erased reads the freed node inside the standard library's own (uninstrumented) tree code,
// which goes on as if nothing happened while the node keeps its old links. Filled, those links
// lead nowhere and the walk fails where it went wrong. An ASAN_OPTIONS of the caller still wins.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "max_free_fill_size=4096:free_fill_byte=165";
}
#endif
