#include "app/QtMessageLog.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

#include "platform/DebugLog.h"

namespace {

bool windowShown = false;

// The platform plugins' warnings (qt.qpa.*: "could not connect to display")
// name why the program cannot start, where the fatal message after them
// only says that it cannot; until the window shows, a critical message
// may be the only word too. Other warnings (XDG_RUNTIME_DIR not set) are
// the log's.
bool ForStderr(QtMsgType type, const char* category) {
  if (type == QtFatalMsg || (type == QtCriticalMsg && !windowShown)) return true;
  return type != QtDebugMsg && type != QtInfoMsg && std::strncmp(category, "qt.qpa.", 7) == 0;
}

void ToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray text = message.toLocal8Bit();
  const char* category = context.category ? context.category : "default";
  if (ForStderr(type, category)) {
    if (std::strcmp(category, "default") == 0)
      std::fprintf(stderr, "%s\n", text.constData());
    else
      std::fprintf(stderr, "%s: %s\n", category, text.constData());
    return;
  }
  platform::DebugLog(std::string("qt/") + category, text.toStdString());
}

}  // namespace

void RouteQtMessagesToLog() {
  qInstallMessageHandler(ToLog);
}

void QtMessagesAfterWindowShown() {
  windowShown = true;
}
