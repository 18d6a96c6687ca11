// tv/wildcard.h: file names against the file dialog's wildcard, and typed names made whole.
//
// The file dialog lists the names that match its wildcard and turns what the user typed
// into a full path. Names keep their case and are never cut; a wildcard matches without
// regard to case, so "*.IBK" finds "a.ibk" and "B.IBK" alike. A wildcard may list several
// patterns separated by ';' ("*.IBK;*.SBI"): a name matches when one of them does. Dot
// files stay hidden unless a pattern itself starts with a dot.
#pragma once

#include <string>
#include <string_view>

// One pattern: '*' matches any run of characters, '?' any one; other characters match
// without regard to ASCII case. No other character is special.
bool WildcardMatch(std::string_view pattern, std::string_view name);
// True when the text holds '*' or '?'.
bool HasWildcard(std::string_view text);
// Whether the dialog lists `name` under `wildcard`: hidden names only for a dot pattern.
bool FileMatches(std::string_view wildcard, std::string_view name);
// Whether a directory entry `name` is listed: dot directories only for a dot pattern.
bool DirectoryShown(std::string_view wildcard, std::string_view name);
// The fixed extension of a wildcard's first pattern, dot included ("*.IBK" -> ".IBK");
// empty when it has none or its extension holds a wildcard character.
std::string WildcardExtension(std::string_view wildcard);
// True when the last part of `path` has an extension (a dot that is not leading).
bool HasExtension(std::string_view path);
// What the user typed made a full path: expanded against `dir` (absolute), "~" for home,
// and, when the name has no extension, the wildcard's extension added. That extension
// follows the case of a file already there: when "name.IBK" does not exist but exactly one
// file is "name" with the extension in another case ("name.ibk"), that file is meant;
// otherwise (a new file) the extension goes on as the wildcard writes it. Of a list, the
// first pattern whose extension gives a file that is there is taken, else the first.
std::string ExpandFileName(const std::string& typed, const std::string& dir,
                           std::string_view wildcard);
