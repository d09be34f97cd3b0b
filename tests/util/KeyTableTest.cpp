/*
 * Parses tab-separated key tables, first a small text made here and then the built-in one, each in
 * both languages. A line starting with @ opens a table and gives its heading in English and
 * Russian; a row names its table, then gives key and action in English and again in Russian.
 * Russian results come out in cp1251, so they are converted before comparing.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "util/KeyTable.h"

TEST(KeyTable, ReadsHeadingsAndKeysInEitherLanguageAndSkipsWhatIsNeither) {
  const std::string text =
      "# comment\n"
      "\n"
      "main\tEsc\tlost: no table yet\tEsc\tпотеряно\n"
      "@main\tMain window:\tГлавное окно:\n"
      "main\tEnter\tpreview\tEnter\tпросмотр\n"
      "main\tfour\tfields\tonly\n"
      "other\tF1\tunknown table\tF1\tнет таблицы\n"
      "@move\tDialog:\tОкно:\n"
      "move\tdouble click\ttake it\tдвойной щелчок\tвзять\n"
      "main\tDelete\tlater row of main\tDelete\tудалить";  // no final newline
  const auto english = ParseKeyTables(text, KeyLanguage::English);
  const auto russian = ParseKeyTables(text, KeyLanguage::Russian);
  ASSERT_EQ(english.size(), 2u);
  ASSERT_EQ(russian.size(), 2u);
  EXPECT_EQ(english[0].Id, "main");
  EXPECT_EQ(english[0].Heading, "Main window:");
  // Rows join their table by id, not by position: Delete comes after @move yet lands in main
  // behind Enter. The Esc row precedes @main and the "four" row lacks a field, so neither counts.
  ASSERT_EQ(english[0].Rows.size(), 2u);
  EXPECT_EQ(english[0].Rows[1].Key, "Delete");
  EXPECT_EQ(english[0].Rows[1].Does, "later row of main");
  EXPECT_EQ(russian[1].Heading, platform::Cp1251FromUtf8("Окно:"));
  ASSERT_EQ(russian[1].Rows.size(), 1u);
  EXPECT_EQ(platform::Utf8FromCp1251(russian[1].Rows[0].Key), "двойной щелчок");
  EXPECT_EQ(platform::Utf8FromCp1251(russian[1].Rows[0].Does), "взять");
}

TEST(KeyTable, BuiltInTablesAreWholeAndTheirRussianFitsTheCodePage) {
  const auto russian = ParseKeyTables(BuiltInKeyTables(), KeyLanguage::Russian);
  const auto english = ParseKeyTables(BuiltInKeyTables(), KeyLanguage::English);
  ASSERT_GE(russian.size(), 3u);
  ASSERT_EQ(russian.size(), english.size());
  for (std::size_t t = 0; t < russian.size(); ++t) {
    EXPECT_FALSE(russian[t].Rows.empty()) << russian[t].Id;
    EXPECT_EQ(russian[t].Rows.size(), english[t].Rows.size());
  }
  // The help window shows the Russian fields through the code page: a
  // character it lacks would show as "?".
  ForEachKeyTableLine(BuiltInKeyTables(), [](std::string_view line) {
    // The Russian part starts after the second tab of a heading and the third of a row. In
    // "@move\tDialog:\tОкно:" the tabs are at 5 and 13, so it starts at 14.
    std::size_t tabs = 0, russianFrom = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == '\t' && ++tabs == (line[0] == '@' ? 2 : 3)) russianFrom = i + 1;
    EXPECT_TRUE(platform::ExactCp1251FromUtf8(line.substr(russianFrom)).has_value()) << line;
  });
}
