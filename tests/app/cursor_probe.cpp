// Prints the X server's pointer cursor each time it changes, for SECONDS
// seconds: milliseconds since the start, the cursor's serial and its name.
// The desktop test reads from it whether the busy cursor showed.
//
//   cursor_probe 5    # "0.1 132 left_ptr", "307.7 0 wait", ...

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cursor_probe: no display\n");
    return 2;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  const auto start = std::chrono::steady_clock::now();
  unsigned long last = ~0UL;
  for (;;) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (XFixesCursorImage* cursor = XFixesGetCursorImage(display)) {
      if (cursor->cursor_serial != last) {
        last = cursor->cursor_serial;
        std::printf("%.1f %lu %s\n", ms, last, cursor->name && *cursor->name ? cursor->name : "-");
        std::fflush(stdout);
      }
      XFree(cursor);
    }
    if (ms > seconds * 1000) break;
    usleep(2000);
  }
  XCloseDisplay(display);
  return 0;
}
