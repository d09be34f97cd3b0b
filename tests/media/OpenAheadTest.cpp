// The next file opened ahead in a second engine: shown at once when it is
// asked for, never in the way of a move, dropped when the file changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "media/MpvGraph.h"
#include "media/VideoWindow.h"
#include "media/Volume.h"
#include "platform/FileMove.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/Deadline.h"

namespace {

constexpr int kEngineDeadlineMs = 5000;
constexpr std::int64_t kSecond = 10'000'000;

class OpenAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    if (files.video.empty()) GTEST_SKIP() << "ffmpeg could not make the test media";
    pane.resize(320, 240);
    pane.show();
    pane.SetFilterGraph(&graph);
    graph.SetActive(true);
    graph.GraphRenderFile(files.videoMp4);
    graph.GraphPlay();
  }
  static MpvGraphOptions NullSound() {
    MpvGraphOptions o;
    o.audioOutput = "null";
    return o;
  }
  // The file ahead, once it has loaded.
  void Ahead(const std::string& path) {
    graph.OpenAhead(path);
    ASSERT_EQ(MpvGraphSeams::OpenedAhead(graph), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MpvGraphSeams::ReadyAhead(graph); },
                                testsupport::Scaled(kEngineDeadlineMs)));
  }
  // What Enter does to the graph.
  void Open(const std::string& path) {
    graph.GraphStop();
    graph.SetActive(false);
    graph.SetActive(true);
    graph.GraphRenderFile(path);
  }

  const MediaFiles& files = MediaFiles::Get();
  TVideoWindow pane{nullptr, TVideoWindow::Renderer::Software};
  MpvGraph graph{&pane, NullSound()};
};

TEST_F(OpenAheadTest, TheFileAheadIsShownAtOnceAndPlaysWithSound) {
  const std::string next = MediaFiles::CopyOf(files.video, "next.avi");
  Ahead(next);
  EXPECT_EQ(MpvGraphSeams::EnginesCreated(graph), 2);
  const long drawn = pane.FramesDrawn();
  Open(next);
  // Its first frame is up before playing starts, which a cold open cannot do.
  EXPECT_GT(pane.FramesDrawn(), drawn);
  EXPECT_EQ(MpvGraphSeams::OpenedAhead(graph), "");
  EXPECT_TRUE(graph.HasVideo());
  EXPECT_EQ(graph.CurrentPosition(), 0);
  EXPECT_NEAR(double(graph.Duration()), 2.0 * kSecond, 0.1 * kSecond);
  EXPECT_NEAR(MpvGraphSeams::EngineVolume(graph), media::MpvVolumeFromVolume(graph.GraphVolume()),
              0.01);
  graph.GraphPlay();
  EXPECT_FALSE(MpvGraphSeams::EnginePaused(graph));
  EXPECT_TRUE(QTest::qWaitFor([&] { return graph.CurrentPosition() > kSecond / 5; },
                              testsupport::Scaled(kEngineDeadlineMs)));
  // Clearing releases it as any file; the engines stay two.
  graph.GraphClear();
  EXPECT_EQ(OpenDescriptorsOf(next), 0);
  // Without sound a sound file has nothing to hold ready: it opens as usual.
  graph.OpenAhead(files.mp3);
  Open(files.mp3);
  EXPECT_FALSE(graph.HasVideo());
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_EQ(MpvGraphSeams::EnginesCreated(graph), 2);
}

// A file opened ahead can still be moved, on one file system or across
// two; once it has changed or gone, asking for its path opens what is
// there now.
TEST_F(OpenAheadTest, AMoveOrAChangeOfTheFileAheadWins) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const std::string& other);
  };
  const Case cases[] = {
      {"renamed, another file put there",
       [](const std::string& path, const std::string& other) {
         ASSERT_TRUE(platform::MoveFileNoReplace(path, path + ".moved"));
         std::filesystem::copy_file(other, path);
       }},
      {"moved onto another file system, another file put there",
       [](const std::string& path, const std::string& other) {
         struct stat here, shm;
         if (::stat(path.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
             here.st_dev == shm.st_dev)
           GTEST_SKIP() << "no second file system at /dev/shm";
         const std::string away = "/dev/shm/sortelka-ahead-" + std::to_string(::getpid());
         ASSERT_TRUE(platform::MoveFileNoReplace(path, away));
         std::filesystem::remove(away);
         std::filesystem::copy_file(other, path);
       }},
      {"rewritten with other content",
       [](const std::string& path, const std::string& other) {
         std::filesystem::copy_file(other, path, std::filesystem::copy_options::overwrite_existing);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MediaFiles::CopyOf(files.video, "changing.avi");
    std::filesystem::remove(path + ".moved");
    Ahead(path);
    c.change(path, files.mp3);
    if (testing::Test::IsSkipped()) return;
    Open(path);
    EXPECT_FALSE(graph.HasVideo()) << "the file opened ahead was shown";
    EXPECT_EQ(MpvGraphSeams::OpenedAhead(graph), "");
  }
}

TEST_F(OpenAheadTest, AFileThatCannotBeOpenedAheadCostsNothingVisible) {
  QSignalSpy errors(&graph, &TFilterGraph::EngineError);
  QSignalSpy changes(&graph, &TFilterGraph::StateChanged);
  graph.OpenAhead(files.text);
  graph.OpenAhead(files.dir);
  graph.OpenAhead(files.missing);
  EXPECT_FALSE(QTest::qWaitFor([&] { return errors.count() > 0 || changes.count() > 0; },
                               testsupport::Scaled(300)));
  EXPECT_EQ(graph.State(), GraphState::Playing);
  graph.OpenAhead(files.text);
  try {
    Open(files.text);
    ADD_FAILURE() << "a text file opened";
  } catch (const GraphError& e) {
    EXPECT_EQ(e.code(), -17);  // reported by the open, as without a file ahead
  }
  Open(files.video);
  EXPECT_TRUE(graph.HasVideo());
}

TEST_F(OpenAheadTest, NothingIsOpenedAheadWithoutAGraphOrWhenSwitchedOff) {
  graph.SetActive(false);
  graph.OpenAhead(files.video);
  EXPECT_EQ(MpvGraphSeams::OpenedAhead(graph), "");
  MpvGraphOptions o = NullSound();
  o.openAhead = false;
  MpvGraph off(nullptr, o);
  off.SetActive(true);
  off.OpenAhead(files.video);
  EXPECT_EQ(MpvGraphSeams::OpenedAhead(off), "");
  EXPECT_EQ(MpvGraphSeams::EnginesCreated(off), 1);
}

}  // namespace
