// SPDX-License-Identifier: GPL-3.0-or-later
// A save keeps the file what it was: links, owner, group, mode, ACL and
// extended attributes, saved by its owner or by another user who may write
// it; and a save that is killed leaves the old list or the new one, and
// after SIGTERM nothing beside it.
//
// As root the users are throw-away uids; what this machine cannot show
// (ACLs, user attributes, mounts, protected_symlinks) is skipped with the
// reason.

#include "textfile/SafeSave.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/robust/Files.h"
#include "tests/robust/Tool.h"
#include "tests/robust/Users.h"
#include "textfile/FileError.h"
#include "textfile/InterruptedSave.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace robust {
namespace {

namespace fs = std::filesystem;

class SafeSave : public TempFolder {
 protected:
  // Empties the folder but keeps it, so that paths made from it stay valid.
  void clear() {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path(), ignored);
  }
};

bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// What a file is, apart from its content.
struct Identity {
  ino_t inode = 0;
  nlink_t links = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> attributes;  // the ACL is system.posix_acl_access
};

Identity IdentityOf(const std::string& path) {
  Identity id;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return id;
  id = {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, st.st_mode & 07777, {}};
  char names[4096];
  const ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
    char value[4096];
    const ssize_t k = ::getxattr(path.c_str(), names + i, value, sizeof value);
    id.attributes[names + i] = k < 0 ? "?" : std::string(value, static_cast<std::size_t>(k));
  }
  return id;
}

std::string Describe(const Identity& id) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", id.mode);
  std::string out = "owner " + std::to_string(id.uid) + ":" + std::to_string(id.gid) + " mode " + mode + " links " +
                    std::to_string(id.links) + " attributes";
  for (const auto& [name, value] : id.attributes) out += " " + name + "(" + std::to_string(value.size()) + ")";
  return out;
}

// Every path under folder, relative, sorted.
std::string Tree(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    names.push_back(it->path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

TEST_F(SafeSave, FileStaysWhatItWas) {
  // The list's owner may write the folder; everybody may pass through it.
  Own(folder_, Owner().uid, Owner().gid);
  ::chmod(folder_.c_str(), 0755);
  const std::string old = "alt\r\n", fresh = "neu\r\n";
  // Whether this machine can show ACLs and user attributes, on a probe file.
  Write(Path("probe"), "");
  const bool acl = Shell("setfacl -m u:" + std::to_string(kNamed) + ":rw " + Path("probe"));
  const bool userAttributes = ::setxattr(Path("probe").c_str(), "user.comment", "x", 1, 0) == 0;
  fs::remove(Path("probe"));
  std::ifstream protectedSetting("/proc/sys/fs/protected_symlinks");
  int protectedSymlinks = 0;
  protectedSetting >> protectedSymlinks;

  struct Case {
    const char* name;
    std::string skip;                    // why this machine cannot show it; empty to run
    std::function<std::string()> setUp;  // makes the files, gives the name to save as
    User saver;
    std::string file;                      // the file that must hold the list afterwards
    bool sameInode;                        // the file is written in place
    std::vector<std::string> alsoNew;      // other names that must show the new list
    std::string error;                     // the expected message, empty for success
    std::function<std::string()> inChild;  // run as root in the saving child first
  };
  const std::string noRoot = "needs root to act as two users";
  const std::string noAcl = acl ? "" : "no ACL support under " + folder_;
  const auto file = [&](const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    Write(path, old);
    Own(path, uid, gid);
    ::chmod(path.c_str(), mode);
  };
  const User owner = Owner();
  // clang-format off
  const Case cases[] = {
      {"hard link", "",
       [&] {
         file(Path("list.txt"), owner.uid, owner.gid, 0644);
         fs::create_hard_link(Path("list.txt"), Path("other-name.txt"));
         return Path("list.txt");
       },
       owner, Path("list.txt"), true, {Path("other-name.txt")}, "", {}},
      {"ACL with a named user and a mask, saved by its owner", noAcl,
       [&] {
         file(Path("list.txt"), owner.uid, owner.gid, 0640);
         Shell("setfacl -m u:" + std::to_string(kNamed) + ":rw " + Path("list.txt"));
         return Path("list.txt");
       },
       owner, Path("list.txt"), false, {}, "", {}},
      {"folder with a default ACL, file without one", noAcl,
       [&] {
         fs::create_directory(Path("team"));
         Own(Path("team"), owner.uid, owner.gid);
         file(Path("team/list.txt"), owner.uid, owner.gid, 0644);
         Shell("setfacl -d -m u:" + std::to_string(kNamed) + ":rw " + Path("team"));
         return Path("team/list.txt");
       },
       owner, Path("team/list.txt"), false, {}, "", {}},
      {"user.comment attribute", userAttributes ? "" : "no user attributes under " + folder_,
       [&] {
         file(Path("list.txt"), owner.uid, owner.gid, 0644);
         ::setxattr(Path("list.txt").c_str(), "user.comment", "Wortliste", 9, 0);
         return Path("list.txt");
       },
       owner, Path("list.txt"), false, {}, "", {}},
      {"another user's file in a setgid folder, saved by a group member", kRoot ? "" : noRoot,
       [&] {
         fs::create_directory(Path("project"));
         Own(Path("project"), 0, kShared);
         ::chmod(Path("project").c_str(), 02775);
         file(Path("project/list.txt"), kOwner, kShared, 0664);
         return Path("project/list.txt");
       },
       Other(), Path("project/list.txt"), true, {}, "", {}},
      {"writable file in a read-only folder", "",
       [&] {
         fs::create_directory(Path("cache"));
         Own(Path("cache"), owner.uid, owner.gid);
         fs::create_directory(Path("closed"));
         file(Path("closed/list.txt"), owner.uid, owner.gid, 0644);
         Own(Path("closed"), owner.uid, owner.gid);
         ::chmod(Path("closed").c_str(), 0555);
         return Path("closed/list.txt");
       },
       kRoot ? owner : Self(), Path("closed/list.txt"), true, {}, "", {}},
      {"another user's mode-666 file in a sticky folder", kRoot ? "" : noRoot,
       [&] {
         fs::create_directory(Path("shared"));
         ::chmod(Path("shared").c_str(), 01777);
         file(Path("shared/list.txt"), kOwner, kOwner, 0666);
         return Path("shared/list.txt");
       },
       Other(), Path("shared/list.txt"), true, {},
       "Cannot create file " + Path("shared/list.txt") + "\nOwned by another user in a shared folder", {}},
      {"the sticky folder's owner's mode-666 file", kRoot ? "" : noRoot,
       [&] {
         fs::create_directory(Path("shared"));
         Own(Path("shared"), kOwner, kOwner);
         ::chmod(Path("shared").c_str(), 01777);
         file(Path("shared/list.txt"), kOwner, kOwner, 0666);
         return Path("shared/list.txt");
       },
       Other(), Path("shared/list.txt"), true, {}, "", {}},
      {"bind-mounted file", kRoot ? "" : "needs root to mount",
       [&] {
         file(Path("mounted.txt"), 0, 0, 0644);
         file(Path("source.txt"), 0, 0, 0640);
         return Path("mounted.txt");
       },
       Self(), Path("source.txt"), true, {}, "",
       [&]() -> std::string {
         if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace";
         if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
         if (::mount(Path("source.txt").c_str(), Path("mounted.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
           return "skip: no bind mount";
         return "";
       }},
      {"symbolic link chain", "",
       [&] {
         fs::create_directory(Path("lists"));
         Own(Path("lists"), owner.uid, owner.gid);
         file(Path("lists/list.txt"), owner.uid, owner.gid, 0640);
         fs::create_symlink("second-link", Path("first-link"));
         fs::create_symlink("lists/list.txt", Path("second-link"));
         return Path("first-link");
       },
       owner, Path("lists/list.txt"), false, {}, "", {}},
      {"link that protected_symlinks refuses",
       !kRoot ? noRoot : protectedSymlinks != 1 ? "fs.protected_symlinks is off" : "",
       [&] {
         fs::create_directory(Path("sticky"));
         ::chmod(Path("sticky").c_str(), 01777);
         file(Path("list.txt"), kOwner, kOwner, 0644);
         fs::create_symlink(Path("list.txt"), Path("sticky/link"));
         Own(Path("sticky/link"), kOther, kOther);
         return Path("sticky/link");
       },
       Owner(), Path("list.txt"), true, {}, "Cannot create file " + Path("sticky/link"), {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.skip.empty()) {
      std::printf("[  SKIP    ] %s: %s\n", c.name, c.skip.c_str());
      continue;
    }
    clear();
    const std::string saveAs = c.setUp();
    const Identity before = IdentityOf(c.file);
    const std::string tree = Tree(folder_);

    const std::string report = SaveAs(c.saver, saveAs, u"neu\r\n", c.inChild, Path("cache"));
    if (report.rfind("skip: ", 0) == 0) {
      std::printf("[  SKIP    ] %s: %s\n", c.name, report.substr(6).c_str());
      continue;
    }
    ::chmod(Path("closed").c_str(), 0755);  // so that TearDown may empty it
    EXPECT_EQ(report, c.error.empty() ? "saved" : c.error);
    EXPECT_EQ(Read(c.file), c.error.empty() ? fresh : old);
    for (const std::string& name : c.alsoNew) EXPECT_EQ(Read(name), fresh) << name;
    const Identity after = IdentityOf(c.file);
    EXPECT_EQ(Describe(after), Describe(before));
    EXPECT_TRUE(after.attributes == before.attributes) << "attribute values differ";
    if (c.sameInode) {
      EXPECT_EQ(after.inode, before.inode);
    }
    std::string treeAfter = Tree(folder_);
    if (const auto at = treeAfter.find("cache/kelvaro "); at != std::string::npos) treeAfter.erase(at, 14);
    EXPECT_EQ(treeAfter, tree) << "a file was left or removed";
  }
}

// A write beyond the file size limit: with SIGXFSZ ignored it is the write
// error, with SIGXFSZ at its default the process ends; either way the old
// list is whole and nothing is left beside it.
TEST_F(SafeSave, FileSizeLimitKeepsTheOldList) {
  struct Case {
    const char* name;
    bool hardLink;  // the in-place road, which puts the old bytes back
    bool namedTemp;
    bool ignoreSignal;
    std::string report;
  };
  const std::string ended = "ended by signal " + std::to_string(SIGXFSZ);
  const Case cases[] = {
      {"in place, signal ignored", true, false, true, "Stream write error"},
      {"in place, signal at its default", true, false, false, ended},
      {"named temporary file, signal ignored", false, true, true, "Stream write error"},
      {"named temporary file, signal at its default", false, true, false, ended},
      {"unnamed temporary file, signal at its default", false, false, false, ended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    Write(Path("list.txt"), "alt\r\n");
    if (c.hardLink) fs::create_hard_link(Path("list.txt"), Path("other-name.txt"));
    const std::string before = Listing();
    const ino_t inode = IdentityOf(Path("list.txt")).inode;
    kelvaro::SaveOptions options;
    options.unnamedTemp = !c.namedTemp;
    const std::string report = SaveAs(
        Self(), Path("list.txt"), std::u16string(100000, u'x'),
        [&] {
          ::signal(SIGXFSZ, c.ignoreSignal ? SIG_IGN : SIG_DFL);
          const rlimit limit{1000, 1000}, noCore{0, 0};
          ::setrlimit(RLIMIT_FSIZE, &limit);
          ::setrlimit(RLIMIT_CORE, &noCore);
          return std::string();
        },
        {}, options);
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(Read(Path("list.txt")), "alt\r\n");
    if (c.hardLink) {
      EXPECT_EQ(IdentityOf(Path("list.txt")).inode, inode);
    }
    EXPECT_EQ(Listing(), before);
  }
}

double Seconds() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Saves killed at random moments: the list is always complete, old or new;
// after a signal that can be caught, nothing is left beside it.
TEST_F(SafeSave, KilledSaveLeavesOldOrNewList) {
  const std::string tool = SortTool();
  if (tool.empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  std::mt19937 random(11);
  std::string old;
  for (int i = 0; i < 150000; ++i) old += "wort" + std::to_string(random() % 1000000) + "\r\n";
  const std::string list = Path("list.txt");
  Write(list, old);
  ASSERT_EQ(RunTool(tool, {"-o", list, list}).exitCode, 0);
  const std::string sorted = Read(list);
  ASSERT_NE(sorted, old);
  // The library's own save with a named temporary file, in a child.
  const std::u16string sortedText = kelvaro::LoadTextFile(kelvaro::FileNameFromBytes(list)).text;

  struct Case {
    const char* name;
    int signal;
    bool hardLink;   // the in-place road
    bool namedTemp;  // the library with a named temporary file instead of kelvaro-sort
  };
  const Case cases[] = {
      {"SIGKILL, rename", SIGKILL, false, false},
      {"SIGTERM, rename", SIGTERM, false, false},
      {"SIGINT, rename", SIGINT, false, false},
      {"SIGKILL, in place", SIGKILL, true, false},
      {"SIGTERM, in place", SIGTERM, true, false},
      {"SIGTERM, named temporary file", SIGTERM, false, true},
      {"SIGHUP, named temporary file", SIGHUP, false, true},
      {"SIGKILL, named temporary file", SIGKILL, false, true},
  };
  const auto start = [&](bool namedTemp) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
    if (namedTemp) {
      try {
        const kelvaro::EncodedText bytes = kelvaro::EncodeFileBytes(sortedText, {});
        kelvaro::SaveFileBytes(kelvaro::FileNameFromBytes(list), bytes.mark, bytes.body, {false});
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(tool.c_str(), tool.c_str(), "-o", list.c_str(), list.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // How long one whole save takes at best, to spread the kills over it.
    double whole = 1e9;
    int status = 0;
    for (int run = 0; run < 3; ++run) {
      Write(list, old);
      const double begin = Seconds();
      ::waitpid(start(c.namedTemp), &status, 0);
      whole = std::min(whole, Seconds() - begin);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_EQ(Read(list), sorted);
    }
    int killed = 0;
    for (int round = 0; round < 12; ++round) {
      clear();
      Write(list, old);
      if (c.hardLink) fs::create_hard_link(list, Path("other-name.txt"));
      const std::string before = Listing();
      const pid_t child = start(c.namedTemp);
      const double delay = whole * std::uniform_real_distribution<double>(0.1, 1.0)(random);
      const timespec pause{0, static_cast<long>(delay * 1e9)};
      ::nanosleep(&pause, nullptr);
      ::kill(child, c.signal);
      ::waitpid(child, &status, 0);
      if (WIFSIGNALED(status)) ++killed;
      const std::string now = Read(list);
      std::string listing = Listing();
      if (c.signal == SIGKILL && c.hardLink) {
        // A backup left by the kill holds the old list, and the next run finds it.
        std::string backup;
        for (const auto& entry : fs::directory_iterator(folder_))
          if (entry.path().filename().string().find(".kelvaro-backup-") != std::string::npos)
            backup = entry.path().string();
        const auto found = kelvaro::FindInterruptedSave(kelvaro::FileNameFromBytes(Path("other-name.txt")));
        EXPECT_EQ(found ? found->backup : "", backup);
        if (!backup.empty()) {
          EXPECT_EQ(Read(backup), old);
          const ToolRun next = RunTool(tool, {Path("other-name.txt")});
          EXPECT_NE(next.err.find("interrupted; the old list is kept in " + backup), std::string::npos) << next.err;
          kelvaro::RestoreInterruptedSave(kelvaro::FileNameFromBytes(list), *found);
          EXPECT_EQ(Read(list), old);
          EXPECT_EQ(Read(Path("other-name.txt")), old);
          EXPECT_FALSE(fs::exists(backup));
          continue;
        }
        EXPECT_TRUE(now == old || now == sorted) << "neither the list nor a backup is complete";
        continue;
      }
      EXPECT_TRUE(now == old || now == sorted) << "a list of " << now.size() << " bytes after " << delay << " s";
      // What a kill leaves is nobody else's to read.
      for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.path().filename().string().find(".kelvaro-") != 0) continue;
        if (Read(entry.path().string()).size() == sorted.size()) continue;  // complete, named for the rename
        EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write);
      }
      if (c.signal != SIGKILL) {
        EXPECT_EQ(listing, before) << "after " << delay << " s";
      }
    }
    EXPECT_GT(killed, 0) << "no kill came before the save ended; a whole save takes " << whole << " s";
  }
}

}  // namespace
}  // namespace robust
