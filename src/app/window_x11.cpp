// Kept apart from the runner: Xlib's macros (None, Status, …) clash with ordinary names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

namespace tulvitv::app {

// Keeps a check window below the user's windows. SDL has no window level for that; on X11 the
// window manager is asked for the "below" state. SDL loads libX11 itself, so the few calls are
// looked up in the library already loaded rather than linked.
void keep_below(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using SendEvent = Status (*)(Display*, Window, Bool, long, XEvent*);
  using RootWindow = Window (*)(Display*);
  using Flush = int (*)(Display*);
  auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto send = reinterpret_cast<SendEvent>(dlsym(x11, "XSendEvent"));
  auto root = reinterpret_cast<RootWindow>(dlsym(x11, "XDefaultRootWindow"));
  auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
  if (intern && send && root && flush) {
    Display* d = info.info.x11.display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = intern(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(intern(d, "_NET_WM_STATE_BELOW", False));
    e.xclient.data.l[3] = 1;  // a normal application
    send(d, root(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    flush(d);
  }
  dlclose(x11);
}

}  // namespace tulvitv::app

namespace tulvitv::app {

namespace {

using CopySubBuffer = void (*)(Display*, unsigned long, int, int, int, int);
using CurrentDrawable = unsigned long (*)();

// glXCopySubBufferMESA when the display offers it (GLX_MESA_copy_sub_buffer), else none. Asked
// once: a call the server does not know would end in an X error.
CopySubBuffer sub_buffer_copier(Display* d) {
  static const CopySubBuffer copier = [d]() -> CopySubBuffer {
    using QueryExtensions = const char* (*)(Display*, int);
    const auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    const auto screen = x11 ? reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XDefaultScreen")) : nullptr;
    const char* all = extensions && screen ? extensions(d, screen(d)) : nullptr;
    if (x11) dlclose(x11);
    if (!all || !std::strstr(all, "GLX_MESA_copy_sub_buffer")) return nullptr;
    return reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  }();
  return copier;
}

}  // namespace

bool can_copy_sub_buffer(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  return sub_buffer_copier(info.info.x11.display) != nullptr &&
         SDL_GL_GetProcAddress("glXGetCurrentDrawable") != nullptr;
}

void copy_sub_buffer(SDL_Window* w, int x, int y, int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const CopySubBuffer copy = sub_buffer_copier(info.info.x11.display);
  static const auto current = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  if (copy && current)
    if (const unsigned long drawable = current()) copy(info.info.x11.display, drawable, x, y, width, height);
}

}  // namespace tulvitv::app
