/* A stand-in libmpv for the loader's tests: it exports the functions the program resolves and
   nothing works. Built twice, once without mpv_render_context_free (MPVSTUB_PARTIAL). Its
   mpv_error_string names the build so that a test can tell which file was loaded. */
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void* mpv_create(void) { return NULL; }
EXPORT int mpv_initialize(void* h) { (void)h; return -1; }
EXPORT int mpv_set_option_string(void* h, const char* n, const char* v) { (void)h; (void)n; (void)v; return -1; }
EXPORT int mpv_set_property_string(void* h, const char* n, const char* v) { (void)h; (void)n; (void)v; return -1; }
EXPORT int mpv_get_property(void* h, const char* n, int f, void* d) { (void)h; (void)n; (void)f; (void)d; return -1; }
EXPORT char* mpv_get_property_string(void* h, const char* n) { (void)h; (void)n; return NULL; }
EXPORT void mpv_free(void* p) { (void)p; }
EXPORT int mpv_command(void* h, const char** a) { (void)h; (void)a; return -1; }
EXPORT void* mpv_wait_event(void* h, double t) { (void)h; (void)t; return NULL; }
EXPORT const char* mpv_error_string(int e) { (void)e; return MPVSTUB_NAME; }
EXPORT void mpv_terminate_destroy(void* h) { (void)h; }
EXPORT int mpv_render_context_create(void** r, void* h, void* p) { (void)r; (void)h; (void)p; return -1; }
EXPORT void mpv_render_context_set_update_callback(void* r, void* f, void* c) { (void)r; (void)f; (void)c; }
EXPORT unsigned long long mpv_render_context_update(void* r) { (void)r; return 0; }
EXPORT int mpv_render_context_render(void* r, void* p) { (void)r; (void)p; return -1; }
#ifndef MPVSTUB_PARTIAL
EXPORT void mpv_render_context_free(void* r) { (void)r; }
#endif
