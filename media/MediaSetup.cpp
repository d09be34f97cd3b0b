#include "media/MediaSetup.h"

#include <QCoreApplication>
#include <clocale>

namespace media {

void PrepareApplication() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ApplicationCreated() {
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace media
