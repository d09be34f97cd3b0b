#pragma once
// The key tables of data/keys.tsv (the README's, the manual page's and the
// help window's), built into the program.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct KeyRow {
  std::string Key, Does;
};

struct KeyTable {
  std::string Id, Heading;
  std::vector<KeyRow> Rows;
};

enum class KeyLanguage { English, Russian };

/// Calls `line` with each line of such a text that is not empty and no
/// "#" comment, without its "\n"; a last line may lack it.
void ForEachKeyTableLine(std::string_view text, const std::function<void(std::string_view)>& line);

/// The tables of a text in the form of data/keys.tsv, in one language, in
/// their order, as cp1251. Lines that are not a heading or a key of an
/// opened table are skipped.
std::vector<KeyTable> ParseKeyTables(std::string_view text, KeyLanguage language);

/// data/keys.tsv as it was when the program was built (UTF-8).
std::string_view BuiltInKeyTables();
