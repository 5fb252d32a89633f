#pragma once
// Changing values of an INI file in place, for the deployer's tool: every
// other byte of the file stays as it was (other keys and sections, comments,
// their order, blank lines, line ends, a byte-order mark).
//
// The edit follows the reading rules of IniFile: section and key names match
// without regard to ASCII letter case, a section may appear more than once,
// and the first occurrence of a key is the one that counts.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct IniAssignment {
  std::string key;
  std::string value;
};

// The text with each key of `values` set in `section`:
// - every line that holds the key in that section gets the new value (the
//   first is the one read; later repeats are kept in step so that no stale
//   value is left behind), keeping the line's indentation, the spelling of
//   its key, the spaces around "=", quotes around the value and what follows;
// - a missing key is added after the last key line of the section's first
//   occurrence (right after its header when it has none);
// - a missing section is added at the end, after a blank line.
// New lines end like the text's first line (CR LF or LF; LF for a text
// without line ends). A value that the reader would not read back as given
// (a line end in it, blanks or a pair of quotes around it) raises
// std::invalid_argument.
std::string SetIniValues(std::string_view text, std::string_view section,
                         const std::vector<IniAssignment>& values);

// Writes the values into the file at path by SetIniValues, atomically: the
// new text goes to a temporary file beside it (with the file's mode), which
// then replaces the file by rename, and the folder is synced; symbolic links
// are followed, so a link to the real settings file keeps pointing at it, and
// a link to a missing file is refused. The owner is kept, or at least the
// group (else refused). A missing file is created with mode 0644. On any
// failure the file is left untouched and std::runtime_error says why, with
// the path.
void SetIniFileValues(const std::string& path, std::string_view section,
                      const std::vector<IniAssignment>& values);
