// SPDX-License-Identifier: GPL-3.0-or-later
// Saves where other users may write: no other user steers a list elsewhere
// by a symbolic link flipped at a new name, a file or FIFO planted at the
// name, or a planted cache folder; and saves of one file at the same time
// each leave one whole list.
//
// The other users are throw-away uids, so most rows need root; the kernel's
// fs.protected_* settings are set for the rows that depend on them and put
// back afterwards. What this machine cannot show is skipped with the reason.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/robust/Files.h"
#include "tests/robust/Tool.h"
#include "tests/robust/Users.h"
#include "textfile/FileError.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace robust {
namespace {

namespace fs = std::filesystem;

// Sets fs.protected_* for a test and puts the old values back, also when
// the test fails.
class Protections {
 public:
  Protections() = default;
  Protections(const Protections&) = delete;
  Protections& operator=(const Protections&) = delete;
  ~Protections() {
    for (auto it = old_.rbegin(); it != old_.rend(); ++it) put(it->first, it->second);
  }

  // Empty, or why they cannot be set here.
  std::string set(std::initializer_list<const char*> names, int value) {
    if (!kRoot) return "needs root to set fs.protected_*";
    for (const char* name : names) {
      const std::string path = std::string("/proc/sys/fs/") + name;
      const std::string was = valueOf(path);
      if (was.empty()) return path + " cannot be read";
      if (std::none_of(old_.begin(), old_.end(), [&](const auto& o) { return o.first == path; }))
        old_.emplace_back(path, was);
      if (!put(path, std::to_string(value)) || valueOf(path) != std::to_string(value)) return path + " cannot be set";
    }
    return "";
  }

 private:
  static std::string valueOf(const std::string& path) {
    std::ifstream in(path);
    std::string value;
    in >> value;
    return value;
  }
  static bool put(const std::string& path, const std::string& value) {
    std::ofstream out(path);
    out << value << '\n';
    out.close();
    return !out.fail();
  }

  std::vector<std::pair<std::string, std::string>> old_;
};

const std::u16string kText = u"neu\r\n";
const std::string kList = "neu\r\n";  // kText as saved, and as kelvaro-sort writes the sorted input

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The names in a folder, sorted, without following links.
std::string Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// A private mount namespace for the child, so that what it mounts is its own.
std::string PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
  return "";
}

std::string WithoutProc() {
  if (std::string why = PrivateMounts(); !why.empty()) return why;
  if (::umount2("/proc", MNT_DETACH) != 0) return "skip: /proc cannot be unmounted";
  if (::access("/proc/self", F_OK) == 0) return "skip: /proc is still there";
  return "";
}

// The outcome of one save: "saved", or the library's message or
// kelvaro-sort's standard error.
std::string LibrarySave(const std::string& path) {
  try {
    kelvaro::SaveTextFile(kelvaro::FileNameFromBytes(path), kText, {});
    return "saved";
  } catch (const kelvaro::FileError& e) {
    return e.what();
  }
}

std::string ToolSave(const std::string& path, const std::string& input, const User& who) {
  ToolOptions options;
  options.uid = kRoot ? static_cast<int>(who.uid) : -1;
  options.gid = kRoot ? static_cast<int>(who.gid) : -1;
  options.seconds = 30;
  const ToolRun run = RunTool(SortTool(), {"-o", path, input}, "", options);
  if (run.timedOut) return "timed out";
  return run.exitCode == 0 && run.err.empty() ? "saved" : run.err;
}

void PrintSkip(const std::string& row, const std::string& why) {
  std::printf("[  SKIP    ] %s: %s\n", row.c_str(), why.c_str());
}

class SharedFolder : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    ::chmod(folder_.c_str(), 0755);  // the users pass through it
    Write(Path("input.txt"), kList);
    ::chmod(Path("input.txt").c_str(), 0644);
  }

  // A new folder of the test's, owned by uid, with mode.
  std::string folder(const std::string& name, uid_t uid, mode_t mode) {
    std::string path = Path(name);
    fs::create_directories(path);
    Own(path, uid, uid);
    ::chmod(path.c_str(), mode);
    return path;
  }
  static void file(const std::string& path, const std::string& bytes, uid_t uid, mode_t mode) {
    Write(path, bytes);
    Own(path, uid, uid);
    ::chmod(path.c_str(), mode);
  }
};

// Another user flips a symbolic link at a new name in a sticky folder that
// everybody may write, to the saver's own file and to a missing name in a
// folder of theirs. Each save either puts the list in a regular file at that
// very name or fails; the link's targets are never written or made.
TEST_F(SharedFolder, FlippedLinkAtANewName) {
  if (!kRoot) GTEST_SKIP() << "needs root to act as two users";
  if (SortTool().empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  Protections protections;
  if (std::string why = protections.set({"protected_symlinks", "protected_regular", "protected_fifos"}, 1);
      !why.empty())
    GTEST_SKIP() << why;
  const std::string shared = folder("shared", 0, 01777);
  const std::string name = shared + "/list.txt";
  folder("mine", kOwner, 0755);
  const std::string own = Path("mine/own.txt");
  file(own, "eigen\r\n", kOwner, 0644);
  const std::string missing = folder("theirs", kOther, 0777) + "/missing.txt";
  const std::string input = Path("input.txt");
  constexpr int kSaves = 300;

  struct Case {
    const char* name;
    bool tool;    // kelvaro-sort -o instead of the library
    bool noProc;  // /proc unmounted for the saver
  };
  const Case cases[] = {
      {"library", false, false},
      {"library without /proc", false, true},
      {"kelvaro-sort -o", true, false},
      {"kelvaro-sort -o without /proc", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef __SANITIZE_ADDRESS__
    // A sanitized kelvaro-sort reads /proc as it starts and ends.
    if (c.tool && c.noProc) {
      PrintSkip(c.name, "the sanitizers need /proc");
      continue;
    }
#endif
    const pid_t flipper = ::fork();
    ASSERT_GE(flipper, 0);
    if (flipper == 0) {
      ::alarm(900);
      const gid_t groups[] = {kOther};
      if (::setgroups(1, groups) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(1);
      const std::string flip = shared + "/flip";
      for (unsigned i = 0;; ++i) {
        ::symlink((i % 2 != 0 ? own : missing).c_str(), flip.c_str());
        ::rename(flip.c_str(), name.c_str());
        ::unlink(name.c_str());
      }
    }
    // The saves, each looked at at once: a saved list is the saver's, and
    // the saver removes it for the next save.
    const auto race = [&](int saves) -> std::string {
      ::alarm(600);
      const std::string refusal = c.tool ? "kelvaro-sort: " + name + ": " : "Cannot create file " + name;
      int saved = 0, refused = 0, outside = 0, odd = 0;
      std::string odds, firstRefusal;
      ino_t ownInode = StatOf(own).st_ino;
      for (int i = 0; i < saves; ++i) {
        const std::string report = c.tool ? ToolSave(name, input, Owner()) : LibrarySave(name);
        const struct stat st = StatOf(name);
        if (report == "saved" && S_ISREG(st.st_mode) && st.st_uid == kOwner && Read(name) == kList) {
          ++saved;
        } else if (report != "saved" && report.rfind(refusal, 0) == 0) {
          if (refused++ == 0) firstRefusal = report;
        } else if (++odd <= 3) {
          odds += "; " + report + (report == "saved" ? " but the name is not the saver's list" : "");
        }
        if (S_ISREG(st.st_mode) && st.st_uid == kOwner) ::unlink(name.c_str());
        if (::access(missing.c_str(), F_OK) == 0) {
          ++outside;
          ::unlink(missing.c_str());
        }
        if (StatOf(own).st_ino != ownInode || Read(own) != "eigen\r\n") {
          ++outside;
          Write(own, "eigen\r\n");
          ownInode = StatOf(own).st_ino;
        }
      }
      return "outside " + std::to_string(outside) + ", odd " + std::to_string(odd) + ", saved " +
             std::to_string(saved) + ", refused " + std::to_string(refused) + odds +
             (firstRefusal.empty() ? "" : "; the first refusal: " + firstRefusal);
    };
    const auto prepare = [&] { return c.noProc ? WithoutProc() : std::string(); };
    const std::string report = RunAs(c.tool ? Self() : Owner(), prepare, [&] { return race(kSaves); });
    ::kill(flipper, SIGKILL);
    ::waitpid(flipper, nullptr, 0);
    ::unlink(name.c_str());
    ::unlink((shared + "/flip").c_str());
    if (report.rfind("skip: ", 0) == 0) {
      PrintSkip(c.name, report.substr(6));
      continue;
    }
    std::printf("[  INFO    ] %s, %d saves: %s\n", c.name, kSaves, report.c_str());
    EXPECT_EQ(report.substr(0, report.find(", saved")), "outside 0, odd 0") << report;
    // With nobody in the way, the same save gets through.
    EXPECT_EQ(RunAs(c.tool ? Self() : Owner(), prepare, [&] { return race(1); }),
              "outside 0, odd 0, saved 1, refused 0");
    EXPECT_EQ(Read(own), "eigen\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    EXPECT_EQ(Names(shared), "");
  }
}

// What another user plants at the name in a sticky folder that everybody may
// write is refused, whatever protected_regular and protected_fifos say;
// files of the saver or of the folder's owner there, and other users' files
// in a folder without the sticky bit, are saved as ever.
TEST_F(SharedFolder, PlantedAtTheName) {
  if (!kRoot) GTEST_SKIP() << "needs root to act as two users";
  if (SortTool().empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  const std::string why = "owned by another user in a shared folder";
  struct Case {
    const char* name;
    bool sticky;  // the folder is 01777, else 0777; root's either way
    uid_t owner;  // of what is at the name
    bool fifo;
    bool written;     // kelvaro-sort writes the list (into the FIFO: to its reader); the library never writes a FIFO
    std::string why;  // a refusal's reason
  };
  const Case cases[] = {
      {"another user's empty mode-666 file, sticky folder", true, kOther, false, false, why},
      {"another user's FIFO, sticky folder", true, kOther, true, false, why},
      {"the saver's own file, sticky folder", true, kOwner, false, true, ""},
      {"the folder owner's mode-666 file, sticky folder", true, 0, false, true, ""},
      {"another user's mode-666 file, folder without the sticky bit", false, kOther, false, true, ""},
      {"another user's FIFO, folder without the sticky bit", false, kOther, true, true, ""},
  };
  Protections protections;
  int row = 0;
  for (int protect : {0, 1}) {
    if (std::string cannot = protections.set({"protected_regular", "protected_fifos"}, protect); !cannot.empty())
      GTEST_SKIP() << cannot;
    for (const Case& c : cases) {
      for (bool tool : {false, true}) {
        const std::string rowName = std::string(c.name) + (tool ? ", kelvaro-sort -o" : ", library") +
                                    ", protected_regular/fifos " + std::to_string(protect);
        SCOPED_TRACE(rowName);
        const std::string shared = folder("row" + std::to_string(++row), 0, c.sticky ? 01777 : 0777);
        const std::string target = shared + "/list.txt";
        if (c.fifo) {
          ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
          Own(target, c.owner, c.owner);
          ::chmod(target.c_str(), 0666);
        } else {
          file(target, "", c.owner, c.owner == kOwner ? 0644 : 0666);
        }
        // A reader, so that a write into the FIFO neither blocks nor goes unseen.
        const int reader = c.fifo ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const std::string names = Names(shared);

        const std::string report = tool ? ToolSave(target, Path("input.txt"), Owner())
                                        : RunAs(Owner(), {}, [&] { return LibrarySave(target); });
        std::string streamed;
        if (reader >= 0) {
          char buffer[4096];
          for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            streamed.append(buffer, static_cast<std::size_t>(n));
          ::close(reader);
        }

        const bool written = c.written && (tool || !c.fifo);
        if (written) {
          EXPECT_EQ(report, "saved");
        } else if (tool) {
          EXPECT_EQ(report, "kelvaro-sort: " + target + ": " + c.why + "\n");
        } else {
          EXPECT_EQ(report.rfind("Cannot create file " + target, 0), 0u) << report;
          EXPECT_NE(Lower(report).find(c.why), std::string::npos) << report;
        }
        EXPECT_EQ(streamed, c.fifo && written ? kList : "");
        if (!c.fifo) {
          EXPECT_EQ(Read(target), written ? kList : "");
        }
        EXPECT_EQ(StatOf(target).st_uid, c.owner);
        EXPECT_EQ(Names(shared), names) << "a file was left or removed";
      }
    }
  }
}

// The in-place road's backup, when the file's own folder takes no new file,
// goes to a cache folder that is the saver's own: a planted one is never
// followed, another user's home is never written, and where there is no
// place the message says so.
TEST_F(SharedFolder, CacheFolderIsTheSaversOwn) {
  if (SortTool().empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  enum Outcome { kSaved, kNoPlace, kSavedOrNoPlace };
  struct Places {
    std::string xdg, home;  // XDG_CACHE_HOME (empty: unset) and HOME
    std::string untouched;  // a folder of another user's that must stay as it is
    std::string made;       // a cache folder the save may make: then 0700 and the saver's
  };
  struct Case {
    const char* name;
    std::string skip;
    bool root;  // the saver is root, whose folder is read-only by a mount; else kOwner, by its mode
    std::function<Places(const std::string& row)> places;
    Outcome outcome;
  };
  const std::string noRoot = "needs root to act as another user";
  const bool noPasswd = ::getpwuid(kOwner) == nullptr;
  const std::string noHome = !kRoot ? noRoot : noPasswd ? "" : "the test user has a home in the passwd file";
  // clang-format off
  const Case cases[] = {
      {"kelvaro cache folder planted as a link to another user's folder", kRoot ? "" : noRoot, false,
       [&](const std::string& row) {
         const std::string theirs = folder(row + "/theirs", kOther, 0777);
         const std::string base = folder(row + "/their-cache", kOther, 0755);
         fs::create_symlink(theirs, base + "/kelvaro");
         Own(base + "/kelvaro", kOther, kOther);
         const std::string home = folder(row + "/home", kOwner, 0755);
         return Places{base, home, theirs, home + "/.cache/kelvaro"};
       },
       kSavedOrNoPlace},
      {"no home (HOME=/nonexistent), no XDG_CACHE_HOME", noHome, false,
       [&](const std::string&) { return Places{"", "/nonexistent", "", ""}; }, kNoPlace},
      {"a home owned by root, no XDG_CACHE_HOME", noHome, false,
       [&](const std::string& row) { return Places{"", folder(row + "/root-home", 0, 0755), "", ""}; }, kNoPlace},
      {"root with another user's HOME", kRoot ? "" : "needs root to mount", true,
       [&](const std::string& row) {
         const std::string theirs = folder(row + "/their-home", kOther, 0755);
         return Places{"", theirs, theirs, Path(row + "/root-passwd-home/.cache/kelvaro")};
       },
       kSavedOrNoPlace},
      {"a cache folder the save makes", "", false,
       [&](const std::string& row) {
         const std::string xdg = folder(row + "/xdg", Owner().uid, 0755);
         return Places{xdg, xdg, "", xdg + "/kelvaro"};
       },
       kSaved},
  };
  // clang-format on
  int n = 0;
  for (const Case& c : cases) {
    for (bool tool : {false, true}) {
      const std::string rowName = std::string(c.name) + (tool ? ", kelvaro-sort -o" : ", library");
      SCOPED_TRACE(rowName);
      if (!c.skip.empty()) {
        PrintSkip(rowName, c.skip);
        continue;
      }
      const std::string row = "row" + std::to_string(++n);
      const User saver = c.root ? Self() : Owner();
      folder(row, 0, 0755);
      const Places places = c.places(row);
      const std::string closed = folder(row + "/closed", saver.uid, 0755);
      const std::string list = closed + "/list.txt";
      file(list, "alt\r\n", saver.uid, 0644);
      if (!c.root) ::chmod(closed.c_str(), 0555);
      const ino_t inode = StatOf(list).st_ino;
      const std::string untouched = places.untouched.empty() ? "" : Names(places.untouched);
      const struct timespec untouchedTime = places.untouched.empty() ? timespec{} : StatOf(places.untouched).st_mtim;
      const std::string passwdHome = Path(row + "/root-passwd-home");

      const auto prepare = [&]() -> std::string {
        ::alarm(300);
        ::unsetenv("XDG_CACHE_HOME");
        if (!places.xdg.empty()) ::setenv("XDG_CACHE_HOME", places.xdg.c_str(), 1);
        ::setenv("HOME", places.home.c_str(), 1);
        if (!c.root) return "";
        // The file alone stays writable, in a folder that takes no new file;
        // root's passwd home is one of the test's.
        if (std::string why = PrivateMounts(); !why.empty()) return why;
        const passwd* rootUser = ::getpwuid(0);
        if (rootUser == nullptr) return "skip: root has no passwd entry";
        fs::create_directory(passwdHome);
        ::chmod(passwdHome.c_str(), 0700);
        if (::mount(closed.c_str(), closed.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(list.c_str(), list.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, closed.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
            ::mount(passwdHome.c_str(), rootUser->pw_dir, nullptr, MS_BIND, nullptr) != 0)
          return "skip: no bind mounts";
        return "";
      };
      const std::string report = tool ? RunAs(Self(), prepare, [&] { return ToolSave(list, Path("input.txt"), saver); })
                                      : RunAs(saver, prepare, [&] { return LibrarySave(list); });
      if (report.rfind("skip: ", 0) == 0) {
        PrintSkip(rowName, report.substr(6));
        continue;
      }
      const bool saved = report == "saved";
      const std::string noPlace = "kelvaro-sort: " + list + ": no place for a backup copy: /";
      const bool said = tool
                            ? report.rfind(noPlace, 0) == 0 && report.find(": ", noPlace.size()) != std::string::npos &&
                                  report.find('\n') == report.size() - 1
                            : report.rfind("Cannot create file " + list, 0) == 0 &&
                                  Lower(report).find("no place for a backup copy: ") != std::string::npos;
      if (c.outcome == kSaved) {
        EXPECT_EQ(report, "saved");
      } else if (c.outcome == kNoPlace) {
        EXPECT_TRUE(said) << report;
      } else {
        EXPECT_TRUE(saved || said) << report;
      }
      EXPECT_EQ(Read(list), saved ? kList : "alt\r\n");
      EXPECT_EQ(StatOf(list).st_ino, inode);
      EXPECT_EQ(Names(closed), "list.txt ");
      if (!places.untouched.empty()) {
        EXPECT_EQ(Names(places.untouched), untouched);
        const struct timespec now = StatOf(places.untouched).st_mtim;
        EXPECT_TRUE(now.tv_sec == untouchedTime.tv_sec && now.tv_nsec == untouchedTime.tv_nsec)
            << "something was made and removed in " << places.untouched;
      }
      if (!places.made.empty() && (c.outcome == kSaved || fs::exists(fs::symlink_status(places.made)))) {
        const struct stat st = StatOf(places.made);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << places.made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << places.made;
        EXPECT_EQ(st.st_uid, saver.uid) << places.made;
      }
      ::chmod(closed.c_str(), 0755);
    }
  }
}

// Saves of one file at the same time: each succeeds, and the file ends as
// exactly one of the lists saved, with nothing left beside it.
TEST_F(SharedFolder, SavesAtTheSameTimeLeaveOneList) {
  struct Case {
    const char* name;
    bool hardLink;  // the in-place road
    int savers, rounds, savesEach;
    int lines;  // saver i's list has lines * (i + 1) lines
  };
  const Case cases[] = {
      {"rename road", false, 20, 1, 30, 50},
      {"in place, hard-linked file", true, 8, 30, 1, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row = folder(c.hardLink ? "in-place" : "rename", Self().uid, 0755);
    const std::string list = row + "/list.txt";
    Write(list, "alt\r\n");
    if (c.hardLink) fs::create_hard_link(list, row + "/other-name.txt");
    std::vector<std::u16string> texts;
    std::vector<std::string> lists;
    for (int i = 0; i < c.savers; ++i) {
      std::u16string text;
      const std::u16string line = u"wort" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"\r\n";
      for (int k = 0; k < c.lines * (i + 1); ++k) text += line;
      const kelvaro::EncodedText bytes = kelvaro::EncodeFileBytes(text, {});
      lists.push_back(bytes.mark + bytes.body);
      texts.push_back(std::move(text));
    }
    const std::string names = Names(row);
    int mixed = 0;
    for (int round = 0; round < c.rounds; ++round) {
      Write(list, "alt\r\n");
      int gate[2], reports[2];
      ASSERT_EQ(::pipe(gate), 0);
      ASSERT_EQ(::pipe(reports), 0);
      std::vector<pid_t> children;
      for (int i = 0; i < c.savers; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          ::alarm(300);
          ::close(gate[1]);
          ::close(reports[0]);
          char go;
          [[maybe_unused]] auto r = ::read(gate[0], &go, 1);  // all start when the gate closes
          int failed = 0;
          std::string first;
          for (int s = 0; s < c.savesEach; ++s) {
            try {
              kelvaro::SaveTextFile(kelvaro::FileNameFromBytes(list), texts[static_cast<std::size_t>(i)], {});
            } catch (const kelvaro::FileError& e) {
              if (failed++ == 0) first = std::string(e.what()) + " (" + std::strerror(e.code()) + ")";
            }
          }
          const std::string line =
              failed == 0 ? "" : (std::to_string(failed) + " failed: " + first).substr(0, 500) + "; ";
          [[maybe_unused]] auto w = ::write(reports[1], line.data(), line.size());
          ::_exit(0);
        }
        children.push_back(child);
      }
      ::close(gate[0]);
      ::close(reports[1]);
      ::close(gate[1]);
      std::string failures;
      char buffer[4096];
      for (ssize_t k; (k = ::read(reports[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<std::size_t>(k));
      ::close(reports[0]);
      for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "a saver was ended by signal " << WTERMSIG(status);
      }
      EXPECT_EQ(failures, "") << "round " << round;
      const std::string now = Read(list);
      if (std::find(lists.begin(), lists.end(), now) == lists.end()) ++mixed;
      if (c.hardLink) {
        EXPECT_EQ(Read(row + "/other-name.txt"), now);
      }
      EXPECT_EQ(Names(row), names) << "round " << round;
    }
    EXPECT_EQ(mixed, 0) << "of " << c.rounds << " rounds, the file held none of the lists saved";
  }
}

}  // namespace
}  // namespace robust
