#pragma once
// A main window on a temporary tree, with the recording stand-in of the
// media graph, for tests that drive it as a user would.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app/FileListView.h"
#include "app/Main.h"
#include "qtbase/WidgetText.h"
#include "tests/support/Deadline.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingGraph.h"
#include "tests/support/TempDir.h"

class MainWindowFixture : public ::testing::Test {
 protected:
  /// Starts the window on `source` with trash and library folders "del"
  /// and "lib" in the tree (both made).
  void StartOn(const std::string& source, bool subDirs = false) {
    dir.MakeDir("del");
    dir.MakeDir("lib");
    dir.WriteFile("ops.txt",
                  "EditDir.Text=" + dir.Path(source) + "\r\nEditDelDir.Text=" + dir.Path("del") +
                      "\r\nEditMask.Text=*.*\r\nEditBibl.Text=" + dir.Path("lib") + "\r\n");
    qputenv("XDG_STATE_HOME", (stateHome.empty() ? dir.Path("state") : stateHome).c_str());
    qputenv("XDG_CONFIG_HOME", dir.Path("config").c_str());
    GraphFactory recording = [this](TVideoWindow*, QObject* parent) {
      graph = new RecordingGraph(parent);
      return graph;
    };
    form = std::make_unique<TFormMV>(dir.Path("ops.txt"), makeGraph ? makeGraph : recording);
    form->CBoxSubDir->setChecked(subDirs);
    Refresh();
  }

  void Refresh() {
    form->RefreshFileList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, testsupport::Scaled(10000)));
    QCoreApplication::processEvents();
  }

  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < form->RowCount(); ++i) rows << ToQt(form->RowText(i));
    return rows;
  }

  void Select(int row) { form->SelectRow(row); }

  /// A key released in the file list (Qt Test sends the release alone).
  void Release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyRelease(form->LBoxFiles, key, modifiers);
  }

  /// Previews row `row` with Enter, as the user starts every file.
  void Preview(int row) {
    Select(row);
    Release(Qt::Key_Return);
  }

  std::string Full(const QString& row) const { return TFormMV::Text(form->EditDir) + FromQt(row); }

  TempDir dir;
  std::string stateHome;  // where moves are journalled; a folder of the tree by default
  GraphFactory makeGraph;  // the window's graph; the recording stand-in when empty
  std::unique_ptr<TFormMV> form;
  RecordingGraph* graph = nullptr;
};
