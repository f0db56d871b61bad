// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Throw-away users (root only) and a forked child that acts as one of them,
// for saves by someone other than the file's owner.
//
//   const std::string report = robust::SaveAs(robust::Other(), "/tmp/x/list.txt", u"neu\r\n");
//   // "saved", or the FileError's message
//   robust::RunAs(robust::Other(), {}, [] { return std::to_string(::getuid()); });  // "61002"

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "textfile/SafeSave.h"

namespace robust {

struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

inline const bool kRoot = ::geteuid() == 0;
// Throw-away ids, used only as root.
constexpr uid_t kOwner = 61001, kOther = 61002, kNamed = 61003;
constexpr gid_t kShared = 61010;

inline User Self() { return {::geteuid(), ::getegid(), {}}; }
inline User Owner() { return kRoot ? User{kOwner, kOwner, {}} : Self(); }
inline User Other() { return {kOther, kOther, {kShared}}; }

// lchown as root; nothing otherwise.
void Own(const std::string& path, uid_t uid, gid_t gid);

// Runs prepare (as root where the test is root) in a forked child, then work
// as who; gives what prepare gave when that is not empty, else what work
// gave, followed by "ended by signal N" when the child was killed.
std::string RunAs(const User& who, const std::function<std::string()>& prepare,
                  const std::function<std::string()>& work);

// Runs the save in a child as who, after prepare (run as root there); gives
// "saved", the error's message, or "skip: why".
std::string SaveAs(const User& who, const std::string& path, const std::u16string& text,
                   const std::function<std::string()>& prepare = {}, const std::string& cacheHome = {},
                   const kelvaro::SaveOptions& options = {});

}  // namespace robust
