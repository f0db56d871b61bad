// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the X server's pointer cursor each time it changes, for SECONDS
// seconds: milliseconds since the start, the cursor's serial and its name.
// With SHOT, it also grabs the whole screen into SHOT (a binary PPM) the
// moment the busy cursor ("wait" or the core "watch") first shows, and
// prints "shot" with the time. With SECONDS 0 it only grabs the screen.
// The desktop test reads from it whether the busy cursor showed, and what
// the screen showed while the program was busy.
//
//   cursor_probe 5              # "0.1 132 left_ptr", "307.7 0 wait", ...
//   cursor_probe 5 busy.ppm     # ..., "307.7 0 wait", "309.9 shot"
//   cursor_probe 0 now.ppm

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Busy(const char* name) { return name && (std::strcmp(name, "wait") == 0 || std::strcmp(name, "watch") == 0); }

bool GrabScreen(Display* display, const char* path) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return false;
  XImage* image =
      XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  FILE* out = std::fopen(path, "wb");
  if (!out) {
    XDestroyImage(image);
    return false;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);  // 24-bit TrueColor screen
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, 3, out);
    }
  XDestroyImage(image);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cursor_probe: no display\n");
    return 2;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  const char* shot = argc > 2 ? argv[2] : nullptr;
  if (seconds <= 0) {
    const bool grabbed = shot && GrabScreen(display, shot);
    XCloseDisplay(display);
    return grabbed ? 0 : 1;
  }
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  unsigned long last = ~0UL;
  for (;;) {
    const double ms = elapsed();
    if (XFixesCursorImage* cursor = XFixesGetCursorImage(display)) {
      if (cursor->cursor_serial != last) {
        last = cursor->cursor_serial;
        std::printf("%.1f %lu %s\n", ms, last, cursor->name && *cursor->name ? cursor->name : "-");
        if (shot && Busy(cursor->name)) {
          if (GrabScreen(display, shot)) std::printf("%.1f shot\n", elapsed());
          shot = nullptr;
        }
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
