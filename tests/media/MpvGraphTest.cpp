// The real libmpv graph on small files, with null outputs.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "media/DSTrackBar.h"
#include "media/MpvGraph.h"
#include "media/Volume.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/Deadline.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kSecond = 10'000'000;  // 100-ns counts
// What the engine does on request (play, seek, report) comes well within this.
constexpr int kEngineDeadlineMs = 3000;
// That nothing comes is watched for longer than the gap between two
// position reports, or between three.
constexpr int kLongerThanAReportMs = TDSTrackBar::kTimerInterval + 100;
constexpr int kLongerThanTwoReportsMs = 2 * TDSTrackBar::kTimerInterval + 100;
// A position report already on its way when the engine pauses may still
// land: what plays in this time.
constexpr int kInFlightMs = 100;
constexpr std::int64_t kInFlight = kInFlightMs * kSecond / 1000;

MpvGraphOptions NullOutputs() {
  MpvGraphOptions o;
  o.videoOutput = "null";
  o.audioOutput = "null";
  return o;
}

class MpvGraphTest : public testing::Test {
 protected:
  void SetUp() override {
    if (files.video.empty()) GTEST_SKIP() << "ffmpeg could not make the test media";
  }
  // Renders `path` into the (created) graph.
  void Load(const std::string& path) {
    graph.SetActive(true);
    graph.GraphRenderFile(path);
  }
  const MediaFiles& files = MediaFiles::Get();
  MpvGraph graph{nullptr, NullOutputs()};
};

int RenderErrorCode(MpvGraph& graph, const std::string& path, std::string* text = nullptr) {
  try {
    graph.GraphRenderFile(path);
  } catch (const GraphError& e) {
    if (text) *text = e.what();
    return e.code();
  }
  return 0;
}

TEST_F(MpvGraphTest, ActiveLifecycle) {
  EXPECT_FALSE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::NoGraph);
  // Without a graph: nothing happens, nothing is raised.
  graph.GraphPause();
  graph.GraphStop();
  graph.GraphClear();
  graph.GraphPlay();
  graph.SetCurrentPosition(kSecond);
  EXPECT_EQ(graph.Duration(), 0);
  EXPECT_EQ(graph.CurrentPosition(), 0);
  EXPECT_EQ(RenderErrorCode(graph, files.video), -3);

  QSignalSpy changed(&graph, &TFilterGraph::StateChanged);
  graph.SetActive(true);
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_EQ(changed.count(), 1);
  graph.SetActive(true);  // nothing when a graph exists
  EXPECT_EQ(changed.count(), 1);
  graph.GraphRenderFile(files.video);
  graph.GraphPlay();
  graph.SetActive(false);
  EXPECT_FALSE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::NoGraph);
  EXPECT_FALSE(graph.HasVideo());
  graph.SetActive(false);  // nothing when no graph exists
  graph.SetActive(true);   // a new, empty graph
  EXPECT_EQ(graph.Duration(), 0);
  EXPECT_EQ(graph.State(), GraphState::Stopped);
}

TEST_F(MpvGraphTest, RendersVideoAndAudioFiles) {
  struct Case {
    std::string path;
    bool video;
  };
  for (const Case& c : {Case{files.video, true}, Case{files.videoMp4, true}, Case{files.mp3, false},
                        Case{files.ogg, false}}) {
    SCOPED_TRACE(c.path);
    graph.SetActive(false);
    Load(c.path);
    EXPECT_EQ(graph.HasVideo(), c.video);
    EXPECT_EQ(graph.State(), GraphState::Stopped);
    EXPECT_TRUE(MpvGraphSeams::EnginePaused(graph));
    EXPECT_NEAR(double(graph.Duration()), 2.0 * kSecond, 0.1 * kSecond);
    EXPECT_EQ(graph.CurrentPosition(), 0);
  }
}

TEST_F(MpvGraphTest, RenderFailuresCarryMpvTextAndCode) {
  struct Case {
    std::string path;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {files.text, -17, "unrecognized file format"},
      {files.empty, -17, "unrecognized file format"},
      {files.missing, -13, "loading failed"},
      {files.dir, -13, "loading failed"},  // refused before mpv sees it
      {std::string("a\0b.avi", 7), -13, "loading failed"},
  };
  graph.SetActive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text;
    EXPECT_EQ(RenderErrorCode(graph, c.path, &text), c.code);
    EXPECT_EQ(text, c.text);
    // The graph exists and holds no file; Play does nothing there.
    EXPECT_TRUE(graph.Active());
    EXPECT_EQ(graph.Duration(), 0);
    graph.GraphPlay();
    EXPECT_EQ(graph.State(), GraphState::Stopped);
  }
  graph.GraphRenderFile(files.video);  // the next open works
  EXPECT_TRUE(graph.HasVideo());
}

TEST_F(MpvGraphTest, LoadingGivesUpAfterTheBoundedWait) {
  MpvGraphOptions o = NullOutputs();
  o.loadTimeoutMs = 0;
  MpvGraph impatient(nullptr, o);
  impatient.SetActive(true);
  std::string text;
  EXPECT_EQ(RenderErrorCode(impatient, files.video, &text), -13);
  EXPECT_EQ(text, "loading timed out");
  EXPECT_EQ(impatient.Duration(), 0);
}

TEST_F(MpvGraphTest, AnOptionTheEngineRefusesIsAGraphErrorThatNamesIt) {
  MpvGraphOptions o = NullOutputs();
  o.videoOutput = "null:nosuch=1";  // the null output has no such setting
  MpvGraph refused(nullptr, o);
  try {
    refused.SetActive(true);
    FAIL() << "the graph started";
  } catch (const GraphError& e) {
    EXPECT_LT(e.code(), 0);
    EXPECT_EQ(std::string(e.what()), "error setting option: vo=null:nosuch=1");
  }
  EXPECT_FALSE(refused.Active());
}

// A handler that runs inside a wait of the graph (a state change, say) may
// call the graph again: that call waits for its own reply, and a file it
// takes out gets no state set for it when the outer call goes on.
TEST_F(MpvGraphTest, ACallFromInsideAWaitGetsItsOwnReplyAndAClearedFileStaysCleared) {
  struct Case {
    const char* name;
    std::string file;
    bool playFirst;    // the nested call comes inside GraphPlay, else inside loading
    int nestedVolume;  // GraphSetVolume inside the wait, or GraphClear when 0
    bool hasVideo;
    GraphState state;
    std::int64_t duration;
  } cases[] = {
      {"volume set while loading a sound file", files.mp3, false, 5000, false, GraphState::Stopped,
       2 * kSecond},
      {"cleared while loading a video", files.video, false, 0, false, GraphState::Stopped, 0},
      {"cleared while starting to play", files.video, true, 0, false, GraphState::Stopped, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpvGraphOptions o = NullOutputs();
    bool armed = false;
    MpvGraph* inner = nullptr;
    const auto afterEvent = [&](int eventId) {
      // A reply has arrived and the outer call is still waiting.
      if (!armed ||
          eventId != (c.playFirst ? MPV_EVENT_SET_PROPERTY_REPLY : MPV_EVENT_GET_PROPERTY_REPLY))
        return;
      armed = false;
      if (c.nestedVolume)
        inner->GraphSetVolume(c.nestedVolume);
      else
        inner->GraphClear();
    };
    MpvGraph g(nullptr, o);
    MpvGraphSeams::SetAfterEvent(g, afterEvent);
    inner = &g;
    g.SetActive(true);
    armed = !c.playFirst;
    g.GraphRenderFile(c.file);
    armed = c.playFirst;
    if (c.playFirst) g.GraphPlay();
    EXPECT_FALSE(armed) << "the nested call never came";
    EXPECT_EQ(g.HasVideo(), c.hasVideo);
    EXPECT_EQ(g.State(), c.state);
    EXPECT_NEAR(double(g.Duration()), double(c.duration), 0.1 * kSecond);
    EXPECT_NEAR(MpvGraphSeams::EngineVolume(g), media::MpvVolumeFromVolume(g.GraphVolume()), 0.01);
    g.GraphPlay();  // nothing without a file; plays the file that stayed
    EXPECT_EQ(g.State(), c.duration ? GraphState::Playing : GraphState::Stopped);
  }
}

TEST_F(MpvGraphTest, PlayPauseStopKeepOurStateAndPosition) {
  Load(files.video);
  graph.GraphPlay();
  EXPECT_EQ(graph.State(), GraphState::Playing);
  EXPECT_FALSE(MpvGraphSeams::EnginePaused(graph));
  EXPECT_TRUE(QTest::qWaitFor([&] { return graph.CurrentPosition() > kSecond / 5; },
                              testsupport::Scaled(kEngineDeadlineMs)));

  graph.GraphPause();
  EXPECT_EQ(graph.State(), GraphState::Paused);
  EXPECT_TRUE(MpvGraphSeams::EnginePaused(graph));
  const std::int64_t atPause = graph.CurrentPosition();
  EXPECT_FALSE(QTest::qWaitFor([&] { return graph.CurrentPosition() > atPause + kInFlight; },
                               testsupport::Scaled(kInFlightMs)));
  const std::int64_t paused = graph.CurrentPosition();
  EXPECT_FALSE(QTest::qWaitFor([&] { return graph.CurrentPosition() != paused; },
                               testsupport::Scaled(kLongerThanAReportMs)))
      << "the position moves while paused";

  graph.GraphStop();  // the position stays: Play resumes there
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_TRUE(MpvGraphSeams::EnginePaused(graph));
  EXPECT_EQ(graph.CurrentPosition(), paused);
  graph.GraphPlay();
  EXPECT_EQ(graph.State(), GraphState::Playing);
  EXPECT_TRUE(QTest::qWaitFor([&] { return graph.CurrentPosition() > paused; },
                              testsupport::Scaled(kEngineDeadlineMs)));
}

TEST_F(MpvGraphTest, PositionReportsFollowOurPlayState) {
  TDSTrackBar bar;
  bar.SetFilterGraph(&graph);
  QSignalSpy reports(&bar, &TDSTrackBar::Timer);
  Load(files.video);
  EXPECT_FALSE(reports.wait(kLongerThanAReportMs));  // rendered, not playing
  EXPECT_EQ(reports.count(), 0);

  const auto started = Clock::now();
  graph.GraphPlay();
  ASSERT_TRUE(reports.wait(kEngineDeadlineMs));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(250));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.count() >= 3; },
                              testsupport::Scaled(kEngineDeadlineMs)));
  const quint32 stop = reports.last().at(1).value<quint32>();
  const quint32 current = reports.last().at(0).value<quint32>();
  EXPECT_NEAR(double(stop), 2040.0, 100.0);
  EXPECT_GT(current, reports.first().at(0).value<quint32>());
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), int(stop / 300));
  EXPECT_EQ(bar.value(), int(current / 300));

  graph.GraphPause();
  reports.clear();
  EXPECT_FALSE(reports.wait(kLongerThanTwoReportsMs));
  EXPECT_EQ(reports.count(), 0);
  graph.GraphStop();
  EXPECT_FALSE(reports.wait(kLongerThanAReportMs));
  EXPECT_EQ(reports.count(), 0);

  // At the end of the file the graph still plays and reports the end.
  graph.SetCurrentPosition(graph.Duration() - kSecond / 10);
  graph.GraphPlay();
  const auto lastReported = [&] { return double(reports.last().at(0).value<quint32>()); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return reports.count() >= 2 && std::abs(lastReported() - stop) <= 120.0; },
      testsupport::Scaled(kEngineDeadlineMs)))
      << "no report of the end";
  EXPECT_FALSE(QTest::qWaitFor([&] { return graph.State() != GraphState::Playing; },
                               testsupport::Scaled(kLongerThanTwoReportsMs)))
      << "the graph stopped by itself at the end";
  EXPECT_NEAR(lastReported(), double(stop), 120.0);

  graph.SetActive(false);  // destroying the graph ends the reports
  reports.clear();
  EXPECT_FALSE(reports.wait(kLongerThanAReportMs));
  EXPECT_EQ(reports.count(), 0);
}

TEST_F(MpvGraphTest, ClearAndDestroyReleaseTheFile) {
  const std::string copy = MediaFiles::CopyOf(files.video, "held.avi");
  Load(copy);
  EXPECT_GE(OpenDescriptorsOf(copy), 1);
  graph.GraphPlay();
  graph.GraphClear();
  EXPECT_EQ(OpenDescriptorsOf(copy), 0);
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_FALSE(graph.HasVideo());
  EXPECT_EQ(graph.Duration(), 0);
  const std::string moved = files.folder + "moved.avi";
  EXPECT_EQ(std::rename(copy.c_str(), moved.c_str()), 0);

  graph.GraphRenderFile(moved);
  graph.GraphPlay();
  EXPECT_GE(OpenDescriptorsOf(moved), 1);
  graph.SetActive(false);
  EXPECT_EQ(OpenDescriptorsOf(moved), 0);
  EXPECT_TRUE(std::filesystem::remove(moved));
  // The engine stays for the session: graphs come and go, files load into it.
  for (int i = 0; i < 3; ++i) {
    Load(files.mp3);
    graph.SetActive(false);
  }
  EXPECT_EQ(MpvGraphSeams::EnginesCreated(graph), 1);
}

// An engine that does not answer in time is an engine error: the next
// graph gets a new one.
TEST_F(MpvGraphTest, AnEngineThatStopsAnsweringIsMadeAnew) {
  MpvGraphOptions o = NullOutputs();
  o.stopTimeoutMs = 0;
  MpvGraph mute(nullptr, o);
  mute.SetActive(true);
  EXPECT_EQ(RenderErrorCode(mute, files.video), MPV_ERROR_GENERIC);
  mute.SetActive(false);
  mute.SetActive(true);
  EXPECT_EQ(MpvGraphSeams::EnginesCreated(mute), 2);
  EXPECT_TRUE(mute.Active());
}

TEST_F(MpvGraphTest, VolumeIsAppliedAndRememberedAcrossGraphs) {
  EXPECT_EQ(graph.GraphVolume(), 10000);
  graph.GraphSetVolume(1666);  // no graph: only stored
  EXPECT_EQ(graph.GraphVolume(), 1666);
  EXPECT_EQ(MpvGraphSeams::EngineVolume(graph), -1);
  Load(files.mp3);
  EXPECT_NEAR(MpvGraphSeams::EngineVolume(graph), 47.406, 0.01);
  struct Case {
    int set, stored;
    double mpv;
  };
  for (const Case& c : {Case{0, 0, 0.0}, Case{1, 1, 2.876}, Case{10000, 10000, 100.0},
                        Case{-5, 0, 0.0}, Case{20000, 10000, 100.0}, Case{5000, 5000, 74.932}}) {
    SCOPED_TRACE(c.set);
    graph.GraphSetVolume(c.set);
    EXPECT_EQ(graph.GraphVolume(), c.stored);
    EXPECT_NEAR(MpvGraphSeams::EngineVolume(graph), c.mpv, 0.01);
  }
  graph.SetActive(false);
  EXPECT_EQ(graph.GraphVolume(), 5000);
  Load(files.video);  // a new graph gets the remembered volume
  EXPECT_NEAR(MpvGraphSeams::EngineVolume(graph), 74.932, 0.01);
}

TEST_F(MpvGraphTest, SeekingRoundTripsIn100NsCounts) {
  Load(files.video);
  EXPECT_NEAR(double(graph.Duration()), 20'400'000.0, 200'000.0);
  const std::int64_t target = 12'345'678;
  graph.SetCurrentPosition(target);
  EXPECT_EQ(graph.CurrentPosition(), target);  // at once, as DirectShow reads it
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_TRUE(MpvGraphSeams::EnginePaused(graph));
  // Once mpv is there, it reads mpv's position: the frame at the target,
  // which starts on a frame boundary short of it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return graph.CurrentPosition() != target; },
                              testsupport::Scaled(kEngineDeadlineMs)))
      << "the position never came from mpv";
  EXPECT_NEAR(double(graph.CurrentPosition()), double(target), 410'000.0);

  for (std::int64_t p : {std::int64_t(0), std::int64_t(1), graph.Duration()}) {
    graph.SetCurrentPosition(p);
    EXPECT_EQ(graph.CurrentPosition(), p);
  }
  try {
    graph.SetCurrentPosition(-1);
    ADD_FAILURE() << "a negative position was accepted";
  } catch (const GraphError& e) {
    EXPECT_EQ(e.code(), -4);
  }

  graph.SetCurrentPosition(kSecond / 2);
  graph.GraphPlay();  // seeking while playing keeps playing
  graph.SetCurrentPosition(kSecond);
  EXPECT_EQ(graph.State(), GraphState::Playing);
  EXPECT_TRUE(QTest::qWaitFor([&] { return graph.CurrentPosition() > kSecond + kSecond / 10; },
                              testsupport::Scaled(kEngineDeadlineMs)));
}

}  // namespace
