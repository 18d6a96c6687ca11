// tv/wildcard.cpp: wildcard matching and the expansion of typed file names.
#include "tv/wildcard.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/os/directory.h"

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The patterns of a wildcard, in order; an empty one stands for nothing.
std::vector<std::string_view> Patterns(std::string_view wildcard) {
  std::vector<std::string_view> patterns;
  for (std::size_t from = 0; from <= wildcard.size();) {
    const std::size_t end = std::min(wildcard.find(';', from), wildcard.size());
    if (end > from) patterns.push_back(wildcard.substr(from, end - from));
    from = end + 1;
  }
  return patterns;
}

bool IsDotPattern(std::string_view pattern) { return !pattern.empty() && pattern[0] == '.'; }

std::string PatternExtension(std::string_view pattern) {
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = pattern.substr(dot);
  if (HasWildcard(ext) || ext.size() == 1) return {};
  return std::string(ext);
}

// The extension with which `path` (which has none) names a file that is there: `ext` as
// written, or else the one file of the directory that is `path` with `ext` in another case
// ("a.ibk" for "*.IBK"). Nothing when there is none, or two that differ only in case.
std::optional<std::string> ExtensionOnDisk(const std::string& path, const std::string& ext) {
  if (PathExists(path + ext)) return ext;
  auto entries = ReadDirectory(DirectoryPart(path));
  if (!entries) return std::nullopt;
  const std::string base = NamePart(path);
  const std::string* found = nullptr;
  for (const TDirEntry& e : *entries) {
    if (e.IsDirectory || e.Name.size() != base.size() + ext.size() || e.Name.compare(0, base.size(), base) != 0 ||
        !SameNoCase(std::string_view(e.Name).substr(base.size()), ext))
      continue;
    if (found != nullptr) return std::nullopt;   // "a.ibk" and "a.Ibk": no way to tell which was meant
    found = &e.Name;
  }
  if (found == nullptr) return std::nullopt;
  return found->substr(base.size());
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the last '*' seen.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool FileMatches(std::string_view wildcard, std::string_view name) {
  const bool hidden = !name.empty() && name[0] == '.';
  for (std::string_view pattern : Patterns(wildcard))
    if ((!hidden || IsDotPattern(pattern)) && WildcardMatch(pattern, name)) return true;
  return false;
}

bool DirectoryShown(std::string_view wildcard, std::string_view name) {
  const bool hidden = !name.empty() && name[0] == '.';
  const std::vector<std::string_view> patterns = Patterns(wildcard);
  return !hidden || std::any_of(patterns.begin(), patterns.end(), IsDotPattern);
}

std::string WildcardExtension(std::string_view wildcard) {
  const std::vector<std::string_view> patterns = Patterns(wildcard);
  return patterns.empty() ? std::string() : PatternExtension(patterns.front());
}

bool HasExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  while (!name.empty() && name[0] == '.') name.remove_prefix(1);
  return name.find('.') != std::string_view::npos;
}

std::string ExpandFileName(const std::string& typed, const std::string& dir,
                           std::string_view wildcard) {
  std::string full = AbsolutePath(typed, dir);
  if (full == "/" || HasExtension(full)) return full;
  for (std::string_view pattern : Patterns(wildcard)) {
    const std::string ext = PatternExtension(pattern);
    if (ext.empty()) continue;
    if (const std::optional<std::string> onDisk = ExtensionOnDisk(full, ext)) return full + *onDisk;
  }
  return full + WildcardExtension(wildcard);
}
