// The position bar against the recording stand-in: range, thumb, report,
// the held left button and the seek on release.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <vector>

#include "media/DSTrackBar.h"
#include "tests/support/Deadline.h"
#include "tests/support/RecordingGraph.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kInterval = TDSTrackBar::kTimerInterval;
// A report that is due comes well within this.
constexpr int kReportDeadlineMs = 3000;
// That no report comes is watched for longer than one interval, or two.
constexpr int kLongerThanAReportMs = kInterval + 100;
constexpr int kLongerThanTwoReportsMs = 2 * kInterval + 100;
// A timer may fire a little early (Qt's coarse timers by up to 5 %), and
// late under load, though not at every tick.
constexpr auto kShortestGap = std::chrono::milliseconds(kInterval * 5 / 6);
constexpr auto kLongestGap = std::chrono::milliseconds(2 * kInterval + 50);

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
  EXPECT_FALSE(reports.wait(kLongerThanAReportMs));  // stopped: no reports, design range kept
  EXPECT_EQ(reports.count(), 0);
  EXPECT_EQ(bar.maximum(), 20);
  std::vector<Clock::time_point> reportedAt;
  QObject::connect(&bar, &TDSTrackBar::Timer, [&] { reportedAt.push_back(Clock::now()); });
  graph.GraphPlay();
  ASSERT_TRUE(reports.wait(kReportDeadlineMs));
  EXPECT_EQ(reports.first().at(0).value<quint32>(), 83456u);
  EXPECT_EQ(reports.first().at(1).value<quint32>(), 3600000u);
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 12000);
  EXPECT_EQ(bar.value(), 278);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reportedAt.size() >= 5; },
                              testsupport::Scaled(2 * kReportDeadlineMs)));
  // No gap is short; a load may stretch some, but not every one of them,
  // while a report that skips ticks stretches them all.
  Clock::duration shortest = Clock::duration::max();
  for (size_t i = 1; i < reportedAt.size(); ++i) {
    EXPECT_GE(reportedAt[i] - reportedAt[i - 1], kShortestGap) << "report " << i;
    shortest = std::min(shortest, reportedAt[i] - reportedAt[i - 1]);
  }
  EXPECT_LE(shortest, kLongestGap);

  for (auto leave : {&RecordingGraph::GraphPause, &RecordingGraph::GraphStop}) {
    graph.GraphPlay();
    (graph.*leave)();
    reports.clear();
    EXPECT_FALSE(reports.wait(kLongerThanAReportMs));
    EXPECT_EQ(reports.count(), 0);
  }
  graph.GraphPlay();
  graph.SetActive(false);
  reports.clear();
  EXPECT_FALSE(reports.wait(kLongerThanAReportMs));
  EXPECT_EQ(reports.count(), 0);
}

TEST_F(DSTrackBarTest, HeldLeftButtonStopsReportsAndReleaseSeeks) {
  graph.GraphPlay();
  ASSERT_TRUE(reports.wait(kReportDeadlineMs));
  const QPoint middle(bar.width() / 2, bar.height() / 2);
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, middle);
  reports.clear();
  EXPECT_FALSE(reports.wait(kLongerThanTwoReportsMs));
  EXPECT_EQ(reports.count(), 0);
  bar.setValue(3000);  // the user drags the thumb to a quarter
  graph.ClearCalls();
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, middle);
  const std::int64_t expected = std::int64_t(bar.value()) * 36'000'000'000 / 12000;
  ASSERT_EQ(graph.Calls().size(), 1u);
  EXPECT_EQ(graph.Calls()[0], "SetCurrentPosition(" + std::to_string(expected) + ")");
  EXPECT_EQ(graph.CurrentPosition(), expected);
  ASSERT_TRUE(reports.wait(kReportDeadlineMs));  // reports run again
}

}  // namespace
