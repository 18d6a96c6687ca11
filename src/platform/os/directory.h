// platform/os/directory.h: directories as the file dialogs see them.
//
// Listing a directory, the process's current directory, and turning a typed path into an
// absolute one. Everything here reports failures as values; nothing is cut to short names
// and nothing changes letter case. Matching names against a wildcard is the dialogs'
// business (tv/wildcard.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/expected.h"

struct TDirEntry {
  std::string Name;            // the entry's own name, no directory part
  bool IsDirectory = false;    // a directory, or a link that leads to one
  std::uint64_t Size = 0;      // bytes; 0 for directories
  std::int64_t ModTime = 0;    // seconds since 1970-01-01 UTC
  bool operator==(const TDirEntry&) const = default;
};

// Listing
// The entries of `path`, "." and ".." left out, in the order the system gives them.
// An entry whose details cannot be read (a dangling link, a directory without search
// permission) is listed with what is known: its name and, where the system says, its kind.
Expected<std::vector<TDirEntry>> ReadDirectory(const std::string& path);
// Details of one path (links followed).
Expected<TDirEntry> StatPath(const std::string& path);
bool IsDirectory(const std::string& path);
// True when `path` names an existing file of any kind (links followed).
bool PathExists(const std::string& path);
// True when `a` and `b` lead to one file, whatever the paths say (relative, through links,
// with "." or ".."): the same device and inode when both exist, the same canonical path when
// neither does; false when only one exists or either is empty.
bool IsSameFile(const std::string& a, const std::string& b);

// Current directory
Expected<std::string> CurrentDirectory();
Expected<void> ChangeDirectory(const std::string& path);

// Paths
// The user's home directory: $HOME, else the password database, else "/".
std::string HomeDirectory();
// `path` made absolute against `base` (itself absolute) and cleaned lexically: "~" and
// "~/..." lead to the home directory, "." and empty parts go, ".." takes back one part and
// stops at the root. The file need not exist. The result has no trailing '/' except "/".
std::string AbsolutePath(const std::string& path, const std::string& base);
// The real path of an existing file or directory, links resolved.
Expected<std::string> CanonicalPath(const std::string& path);
// Parts of a path: "/a/b/c.ibk" -> "/a/b" and "c.ibk"; "/x" -> "/" and "x".
std::string DirectoryPart(const std::string& path);
std::string NamePart(const std::string& path);
// `dir` and `name` joined with one '/'.
std::string JoinPath(const std::string& dir, const std::string& name);
