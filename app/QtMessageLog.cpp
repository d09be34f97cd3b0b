#include "app/QtMessageLog.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "platform/DebugLog.h"

namespace {

void ToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray text = message.toLocal8Bit();
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.constData());
    return;
  }
  const char* category = context.category ? context.category : "default";
  platform::DebugLog(std::string("qt/") + category, text.toStdString());
}

}  // namespace

void RouteQtMessagesToLog() {
  qInstallMessageHandler(ToLog);
}
