// The window with the real libmpv graph (null sound, the software pane):
// one engine for the session, every open from the same start whatever the
// file before did, and the next file opened ahead.
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <filesystem>
#include <functional>

#include "media/MpvGraph.h"
#include "media/VideoWindow.h"
#include "media/Volume.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/Deadline.h"
#include "tests/support/ModalWatcher.h"

namespace {

constexpr std::int64_t kSecond = 10'000'000;  // 100-ns counts
constexpr int kEngineDeadlineMs = 5000;
// A report that an open left behind would arrive within this.
constexpr int kLateReportWatchMs = 300;

}  // namespace

class EngineSessionTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    const MediaFiles& files = MediaFiles::Get();
    if (files.video.empty()) GTEST_SKIP() << "ffmpeg could not make the test media";
    dir.MakeDir("src");
    for (const auto& [name, from] : {std::pair{"a.avi", files.video},
                                     {"b.avi", files.videoMp4},
                                     {"c.mp3", files.mp3},
                                     {"d.avi", files.text}})
      std::filesystem::copy_file(from, dir.Path(std::string("src/") + name));
    makeGraph = [this](TVideoWindow* pane, QObject* parent) {
      MpvGraphOptions options;
      options.audioOutput = "null";
      mpv = new MpvGraph(pane, options, parent);
      return mpv;
    };
    StartOn("src");
    ASSERT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi", "/c.mp3", "/d.avi"}));
  }

  // What every successful open leads to, whatever came before it.
  void ExpectFreshStart(bool audio) {
    EXPECT_EQ(mpv->State(), GraphState::Playing);
    EXPECT_FALSE(MpvGraphSeams::EnginePaused(*mpv));
    EXPECT_LT(mpv->CurrentPosition(), kSecond / 2);
    EXPECT_EQ(mpv->HasVideo(), !audio);
    EXPECT_EQ(form->SoundLevel->value(), 1666);
    EXPECT_NEAR(MpvGraphSeams::EngineVolume(*mpv), media::MpvVolumeFromVolume(1666), 0.01);
    EXPECT_EQ(form->MemoInf->isVisibleTo(form.get()), audio);
    EXPECT_EQ(form->GBoxWM->isVisibleTo(form.get()), !audio);
    EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
    const qsizetype reported = watcher.messages.size();
    EXPECT_FALSE(QTest::qWaitFor([&] { return watcher.messages.size() > reported; },
                                 testsupport::Scaled(kLateReportWatchMs)))
        << "a message came late: " << watcher.messages.last().toStdString();
    EXPECT_LE(MpvGraphSeams::EnginesCreated(*mpv), 2);  // the graph's and the one for the next file
  }

  ModalWatcher watcher;
  MpvGraph* mpv = nullptr;
};

TEST_F(EngineSessionTest, EveryOpenStartsAfreshWhateverTheFileBeforeDid) {
  struct Case {
    const char* before;
    std::function<void()> act;  // previews a row and does something to it
    int row;                    // the row opened next
    bool audio;
  };
  const Case cases[] = {
      {"paused", [&] { Preview(0), form->PausePlayback(); }, 1, false},
      {"seeked",
       [&] {
         Preview(0);
         form->SeekForward(2);
         ASSERT_TRUE(QTest::qWaitFor([&] { return mpv->CurrentPosition() > kSecond / 2; },
                                     testsupport::Scaled(kEngineDeadlineMs)));
       },
       1, false},
      {"failed",
       [&] {
         Preview(3);
         ASSERT_EQ(watcher.messages.size(), 1);
         watcher.messages.clear();
       },
       1, false},
      {"audio only", [&] { Preview(2); }, 0, false},
      {"stopped", [&] { Preview(0), form->StopPlayback(); }, 2, true},
      {"full screen",
       [&] {
         Preview(0);
         form->WantFullScreen = true;
         form->VideoWindow->SetFullScreen(true);
         ASSERT_TRUE(form->VideoWindow->ShowsFullScreen());
       },
       2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    c.act();
    Preview(c.row);
    ExpectFreshStart(c.audio);
    form->WantFullScreen = false;
    form->VideoWindow->SetFullScreen(false);
  }
}

TEST_F(EngineSessionTest, ClearingReleasesTheFileAndKeepsTheEngine) {
  Preview(0);
  const std::string a = dir.Path("src/a.avi");
  EXPECT_GE(OpenDescriptorsOf(a), 1);
  mpv->GraphClear();
  EXPECT_EQ(OpenDescriptorsOf(a), 0);
  for (int i = 0; i < 3; ++i) Preview(i % 2);
  EXPECT_LE(MpvGraphSeams::EnginesCreated(*mpv), 2);
}

// The row below the previewed one, the row that took a moved one's place,
// or the row the selection rests on: that file is held ready; it goes when
// its row goes or the list is rebuilt, and never stops a move.
TEST_F(EngineSessionTest, TheLikelyNextFileIsHeldReadyAndNeverInTheWay) {
  const auto ahead = [&](const std::string& row) {
    const std::string path = row.empty() ? row : dir.Path("src" + row);
    return QTest::qWaitFor([&] { return MpvGraphSeams::OpenedAhead(*mpv) == path; },
                           testsupport::Scaled(kEngineDeadlineMs));
  };
  Preview(0);
  EXPECT_TRUE(ahead("/b.avi")) << "the row below the previewed one";
  Select(3);
  EXPECT_TRUE(ahead("/d.avi")) << "the row the selection rests on";
  Select(0);
  EXPECT_TRUE(ahead("/b.avi"));
  Release(Qt::Key_Delete);  // a.avi goes, b.avi takes its place
  ASSERT_EQ(Rows(), (QStringList{"/b.avi", "/c.mp3", "/d.avi"}));
  EXPECT_TRUE(ahead("/b.avi"));
  Release(Qt::Key_Delete);  // the file held ahead moves as any other
  ASSERT_EQ(Rows(), (QStringList{"/c.mp3", "/d.avi"}));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("del/b.avi")));
  EXPECT_TRUE(ahead("")) << "a sound file has only its tags read ahead";
  Select(1);
  EXPECT_TRUE(ahead("/d.avi"));
  Refresh();
  EXPECT_EQ(MpvGraphSeams::OpenedAhead(*mpv), "") << "kept over a rebuilt list";
  EXPECT_TRUE(watcher.messages.isEmpty());
}

// "Сразу открывать следующий" with the real engines: the row that took the
// moved file's place, held ahead, plays in full screen all along; a sound
// file after it shows its tags in the window, and a file that cannot be
// played is reported.
TEST_F(EngineSessionTest, WithOpenNextEachMovePlaysTheRowHeldAhead) {
  form->CBoxOpenNext->setChecked(true);
  form->show();
  Preview(0);
  Release(Qt::Key_F11);
  ASSERT_TRUE(form->VideoWindow->ShowsFullScreen());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return MpvGraphSeams::OpenedAhead(*mpv) == dir.Path("src/b.avi") &&
               MpvGraphSeams::ReadyAhead(*mpv);
      },
      kEngineDeadlineMs));
  int fullScreenLeft = 0;
  QObject::connect(mpv, &TFilterGraph::StateChanged, form.get(), [&] {
    if (!form->VideoWindow->ShowsFullScreen()) ++fullScreenLeft;
  });
  Release(Qt::Key_Delete);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("del/a.avi")));
  ASSERT_EQ(form->RowText(form->SelectedRow()), "/b.avi");
  EXPECT_EQ(mpv->State(), GraphState::Playing);
  EXPECT_TRUE(mpv->HasVideo());
  EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
  EXPECT_EQ(fullScreenLeft, 0);

  Release(Qt::Key_Delete);
  ASSERT_EQ(form->RowText(form->SelectedRow()), "/c.mp3");
  EXPECT_EQ(mpv->State(), GraphState::Playing);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  EXPECT_TRUE(form->MemoInf->isVisibleTo(form.get()));
  EXPECT_TRUE(watcher.messages.isEmpty());

  Release(Qt::Key_Delete);
  EXPECT_EQ(Rows(), QStringList{"/d.avi"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.messages.size() == 1; }, kEngineDeadlineMs));
  EXPECT_LE(MpvGraphSeams::EnginesCreated(*mpv), 2);
}
