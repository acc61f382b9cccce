// The message channel: a format's message reaches the installed receiver
// with its source and level; without one, warnings and errors go to
// standard error as one line each and the rest is dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/log.h"

namespace {

struct Received {
  void* source;
  int level;
  std::string text;
};
std::vector<Received> g_received;

void Receive(void* source, int level, const char* format, va_list args) {
  char line[256];
  std::vsnprintf(line, sizeof line, format, args);
  g_received.push_back({source, level, line});
}

TEST(Log, TheReceiverGetsSourceLevelAndText) {
  int context = 0;
  g_received.clear();
  av_log_set_callback(Receive);
  av_log(&context, AV_LOG_ERROR, "track %d is not in the sheet (%d tracks)", 3, 2);
  av_log(nullptr, AV_LOG_WARNING, "frame %s", "7");
  av_log_set_callback(nullptr);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].source, &context);
  EXPECT_EQ(g_received[0].level, AV_LOG_ERROR);
  EXPECT_EQ(g_received[0].text, "track 3 is not in the sheet (2 tracks)");
  EXPECT_EQ(g_received[1].source, nullptr);
  EXPECT_EQ(g_received[1].text, "frame 7");
}

TEST(Log, TheDefaultWritesWarningsAndErrorsAsLinesOnStandardError) {
  ::testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_ERROR, "no such file\n");
  av_log(nullptr, AV_LOG_WARNING, "cut short");
  av_log(nullptr, AV_LOG_INFO, "not shown");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no such file\ncut short\n");
}

}  // namespace
