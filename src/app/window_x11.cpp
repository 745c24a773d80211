// Kept apart from the runner: Xlib's macros (None, Status, …) clash with ordinary names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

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
