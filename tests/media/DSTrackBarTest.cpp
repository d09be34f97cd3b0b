// The position bar against the recording stand-in: range, thumb, report,
// the held left button and the seek on release.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "media/DSTrackBar.h"
#include "tests/support/RecordingGraph.h"

namespace {

class DSTrackBarTest : public testing::Test {
 protected:
  void SetUp() override {
    bar.resize(300, 30);
    bar.show();
    bar.SetFilterGraph(&graph);
    graph.SetActive(true);
    graph.GraphRenderFile("/media/film.avi");
    graph.SetDuration(36'000'000'000);  // 1 hour
    graph.SetPosition(834'569'999);     // 83 456.9999 ms
  }
  TDSTrackBar bar;
  RecordingGraph graph;
  QSignalSpy reports{&bar, &TDSTrackBar::Timer};
};

TEST(DSTrackBarDesign, RangeTicksAndConversion) {
  TDSTrackBar bar;
  EXPECT_EQ(bar.minimum(), 1);
  EXPECT_EQ(bar.maximum(), 20);
  EXPECT_EQ(bar.value(), 1);
  EXPECT_EQ(bar.tickInterval(), 60);
  EXPECT_EQ(bar.TimerInterval(), 300);
  EXPECT_EQ(TDSTrackBar::MillisecondsFromCounts(9'999), 0u);
  EXPECT_EQ(TDSTrackBar::MillisecondsFromCounts(10'000), 1u);
  EXPECT_EQ(TDSTrackBar::MillisecondsFromCounts(-10'000), 0u);
  EXPECT_EQ(TDSTrackBar::MillisecondsFromCounts(INT64_MAX), 4294967295u);
}

TEST_F(DSTrackBarTest, ReportsEvery300MsWhilePlaying) {
  QTest::qWait(400);
  EXPECT_EQ(reports.count(), 0);  // stopped: no reports, design range kept
  EXPECT_EQ(bar.maximum(), 20);
  graph.GraphPlay();
  ASSERT_TRUE(reports.wait(1000));
  EXPECT_EQ(reports.first().at(0).value<quint32>(), 83456u);
  EXPECT_EQ(reports.first().at(1).value<quint32>(), 3600000u);
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 12000);
  EXPECT_EQ(bar.value(), 278);
  QTest::qWait(650);
  EXPECT_GE(reports.count(), 2);
  EXPECT_LE(reports.count(), 4);

  for (auto leave : {&RecordingGraph::GraphPause, &RecordingGraph::GraphStop}) {
    graph.GraphPlay();
    (graph.*leave)();
    reports.clear();
    QTest::qWait(400);
    EXPECT_EQ(reports.count(), 0);
  }
  graph.GraphPlay();
  graph.SetActive(false);
  reports.clear();
  QTest::qWait(400);
  EXPECT_EQ(reports.count(), 0);
}

TEST_F(DSTrackBarTest, HeldLeftButtonStopsReportsAndReleaseSeeks) {
  graph.GraphPlay();
  ASSERT_TRUE(reports.wait(1000));
  const QPoint middle(bar.width() / 2, bar.height() / 2);
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, middle);
  reports.clear();
  QTest::qWait(700);
  EXPECT_EQ(reports.count(), 0);
  bar.setValue(3000);  // the user drags the thumb to a quarter
  graph.ClearCalls();
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, middle);
  const std::int64_t expected = std::int64_t(bar.value()) * 36'000'000'000 / 12000;
  ASSERT_EQ(graph.Calls().size(), 1u);
  EXPECT_EQ(graph.Calls()[0], "SetCurrentPosition(" + std::to_string(expected) + ")");
  EXPECT_EQ(graph.CurrentPosition(), expected);
  ASSERT_TRUE(reports.wait(1000));  // reports run again
}

}  // namespace
