// Internal: names as the shell reads them.
#pragma once

#include <string>

namespace shell {

// The scheme of an address ("http" of "http://host"), lower case; empty
// when the text is no address (a path; one letter before the colon is a
// drive, not a scheme).
std::string urlScheme(const char *text);
// The local path of a "file:" address (its host empty or "localhost",
// %-escapes decoded); empty when it names no local file.
std::string fileUrlPath(const char *url);
// A path made absolute against `directory` (else the working folder).
std::string absolutePath(const char *path, const char *directory);
// Whether a name matches a pattern of '*' (any run) and '?' (one
// character), compared exactly.
bool wildcardMatch(const char *pattern, const char *name);

}  // namespace shell
