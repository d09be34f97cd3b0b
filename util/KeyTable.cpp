/*
 * Turns tab-separated UTF-8 text into key tables in one language: lines are cut at their tabs, and
 * the number of fields tells a heading from a key. A heading must come before its keys, since a
 * key is added only to tables already opened.
 */
#include "util/KeyTable.h"

#include "platform/CodePage.h"

namespace {

constexpr std::size_t kHeadingFields = 3;
constexpr std::size_t kKeyFields = 5;

// A line with n tabs gives n + 1 fields, empty ones included, so "a\t\tb" is three; the views
// point into the line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

void ForEachKeyTableLine(std::string_view text, const std::function<void(std::string_view)>& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view one = text.substr(start, end - start);
    start = end + 1;
    if (!one.empty() && one[0] != '#') line(one);
  }
}

std::vector<KeyTable> ParseKeyTables(std::string_view text, KeyLanguage language) {
  const bool russian = language == KeyLanguage::Russian;
  std::vector<KeyTable> tables;
  ForEachKeyTableLine(text, [&](std::string_view line) {
    const auto f = Fields(line);
    if (f.size() == kHeadingFields && f[0].size() > 1 && f[0][0] == '@') {
      tables.push_back(
          {std::string(f[0].substr(1)), platform::Cp1251FromUtf8(f[russian ? 2 : 1]), {}});
    } else if (f.size() == kKeyFields) {
      // Tables that share an Id all get the row; a row whose Id matches none is dropped.
      for (auto& table : tables)
        if (table.Id == f[0])
          table.Rows.push_back({platform::Cp1251FromUtf8(f[russian ? 3 : 1]),
                                platform::Cp1251FromUtf8(f[russian ? 4 : 2])});
    }
  });
  return tables;
}
