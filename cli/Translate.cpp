// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Translate.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace kelvaro::cli {
namespace {

constexpr const char* kDomain = "kelvaro-sort";

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void StartTranslations() {
  // The folder set at build time stands unless a nearer one is found below.
  std::string folder = KELVARO_LOCALEDIR;
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the length n is what bounds the string. On failure n is
  // -1 and the search near the program is skipped.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string exe(self, static_cast<std::size_t>(n));
    // A program at /opt/x/bin/tool gives /opt/x/bin, so /opt/x/bin/locale is tried first, then
    // /opt/x/bin/../share/locale.
    const std::string here = exe.substr(0, exe.rfind('/'));
    for (const std::string& near : {here + "/locale", here + "/../share/locale"})
      if (IsFolder(near + "/de/LC_MESSAGES")) {
        folder = near;
        break;
      }
  }
  ::bindtextdomain(kDomain, folder.c_str());
  ::textdomain(kDomain);
}

// gettext hands back the English pointer itself when it finds no translation.
const char* Tr(const char* english) { return ::dgettext(kDomain, english); }

const char* TrPlural(const char* one, const char* many, unsigned long count) {
  return ::dngettext(kDomain, one, many, count);
}

std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  const std::string_view* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Inserted text is not scanned again, so a "%s" inside a file name stays as it is. A %s beyond
    // the last argument is copied literally.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace kelvaro::cli
