#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/support/RecordingGraph.h"

namespace {

using Calls = std::vector<std::string>;

TEST(RecordingGraph, RecordsCallsInOrderAndKeepsTheState) {
  RecordingGraph g;
  EXPECT_EQ(g.GraphVolume(), 10000);
  g.GraphSetVolume(20000);
  g.GraphPause();  // no graph: recorded, nothing happens
  g.SetActive(false);
  g.SetActive(true);
  g.GraphRenderFile("/m/a.avi");
  g.GraphPlay();
  g.SetCurrentPosition(5);
  g.GraphStop();
  g.GraphClear();
  EXPECT_EQ(g.Calls(), (Calls{"GraphSetVolume(20000)", "GraphPause()", "SetActive(false)",
                              "SetActive(true)", "GraphRenderFile(/m/a.avi)", "GraphPlay()",
                              "SetCurrentPosition(5)", "GraphStop()", "GraphClear()"}));
  // The log keeps the 20000 as it was passed, while the volume reads back as 10000.
  EXPECT_EQ(g.GraphVolume(), 10000);
  EXPECT_EQ(g.State(), GraphState::Stopped);
  EXPECT_EQ(g.LoadedFile(), "");
}

TEST(RecordingGraph, FailsAGivenCallWithAGivenError) {
  RecordingGraph g;
  g.SetActive(true);
  g.FailOn("GraphRenderFile", GraphError("unrecognized file format", -17), 1);
  try {
    g.GraphRenderFile("/m/text.avi");
    ADD_FAILURE() << "no error";
  } catch (const GraphError& e) {
    EXPECT_EQ(e.code(), -17);
    EXPECT_STREQ(e.what(), "unrecognized file format");
  }
  EXPECT_EQ(g.LoadedFile(), "");
  g.GraphRenderFile("/m/film.avi");  // failed once only
  EXPECT_EQ(g.LoadedFile(), "/m/film.avi");
  // SetActive and both renders: the call that failed is recorded too.
  EXPECT_EQ(g.Calls().size(), 3u);

  QSignalSpy errors(&g, &TFilterGraph::EngineError);
  g.GraphPlay();
  g.ReportEngineError(GraphError("audio output initialization failed", -14));
  EXPECT_EQ(g.State(), GraphState::Stopped);
  EXPECT_EQ(errors.count(), 0);  // from an event of its own
  // The wait runs the event loop, without which the signal could not arrive.
  ASSERT_TRUE(errors.wait(1000));
}

}  // namespace
