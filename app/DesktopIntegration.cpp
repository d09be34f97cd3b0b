#include "app/DesktopIntegration.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace {

void NameTheProgram() {
  QCoreApplication::setApplicationName("sortelka");
  QCoreApplication::setApplicationVersion(SORTELKA_VERSION);
}

// Qt's Russian catalogue leaves the OK button in Latin letters; the
// desktop's own dialogs write it in Cyrillic ones.
class RussianOkButton : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    const QByteArrayView c(context), s(source);
    if (c == "QPlatformTheme" && s == "OK") return QString::fromUtf8("ОК");
    if (c == "QGnomeTheme" && s == "&OK") return QString::fromUtf8("&ОК");
    return {};
  }
};

QIcon BuiltInIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QString(":/icons/%1x%1/sortelka.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

QString DesktopFileName() {
  return SORTELKA_APP_ID;
}

int HandleCommandLine(int argc, char** argv) {
  if (argc <= 1) return -1;
  NameTheProgram();
  QCoreApplication app(argc, argv);
  LoadQtTranslations(app);
  QCommandLineParser parser;
  parser.setApplicationDescription("Sort a folder of media files by hand, from the keyboard.");
  parser.addHelpOption();
  parser.addVersionOption();
  // Answers --help, --help-all and --version, and refuses an unknown
  // option, each by ending the program.
  parser.process(app);
  const QStringList extra = parser.positionalArguments();
  if (!extra.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable("Unexpected argument: " + extra.first()));
    return 1;
  }
  return -1;
}

QTranslator* LoadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale::system(), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    // Installed last, it is asked first; owned by Qt's translator, so that
    // deleting that one uninstalls both.
    if (QLocale::system().language() == QLocale::Russian)
      QCoreApplication::installTranslator(new RussianOkButton(translator));
    return translator;
  }
  delete translator;
  return nullptr;
}

void SetDesktopIdentity() {
  NameTheProgram();
  QGuiApplication::setDesktopFileName(DesktopFileName());
  QGuiApplication::setWindowIcon(QIcon::fromTheme("sortelka", BuiltInIcon()));
}

void FollowDesktopConventions(QCoreApplication& app) {
  LoadQtTranslations(app);
  SetDesktopIdentity();
}
