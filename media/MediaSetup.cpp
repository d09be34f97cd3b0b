/*
 * Makes the process-wide settings that must come before or after the QApplication's construction,
 * and routes ALSA's messages into the debug log.
 */
#include "media/MediaSetup.h"

#include <alsa/asoundlib.h>

#include <QCoreApplication>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/DebugLog.h"

namespace media {

namespace {

void AlsaToLog(const char* file, int line, const char* function, int, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Cuts a message beyond 511 characters; the result is still terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::DebugLog("alsa",
                     std::string(file) + ":" + std::to_string(line) + " " + function + ": " + text);
}

}  // namespace

void PrepareApplication() {
  // Qt needs this attribute set before the application object is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QuietenAudioLibraries();
}

void ApplicationCreated() {
  std::setlocale(LC_NUMERIC, "C");
}

void QuietenAudioLibraries() {
  snd_lib_error_set_handler(&AlsaToLog);
  // With the debug log enabled the variable is left alone, so PipeWire keeps its own output.
  if (!platform::DebugLogEnabled()) ::setenv("PIPEWIRE_DEBUG", "0", /*overwrite=*/0);
}

}  // namespace media
