/*
 * Checks how the program presents itself to the desktop: the language of Qt's standard buttons
 * against that of its own dialog, and the desktop entry name and window icon. The translation test
 * takes its expectations from the system locale, so one run covers one language.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "app/DesktopIntegration.h"
#include "dialogs/MoveRenFile.h"
#include "tests/support/QtPrinters.h"

namespace {

struct ButtonTexts {
  QString ok, cancel;
};

// Builds a new box on each call, so the texts reflect the translator installed by then.
ButtonTexts MessageBoxButtons() {
  QMessageBox box(QMessageBox::Warning, "Sortelka", "x", QMessageBox::Ok | QMessageBox::Cancel);
  return {box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text()};
}

}  // namespace

// Run under LC_ALL=C.UTF-8 and again under ru_RU.UTF-8 with
// SORTELKA_TEST_RUSSIAN=1 (see CMakeLists.txt).
TEST(QtTranslations, StandardButtonsSpeakTheSystemLanguageAndTheProgramsOwnTextsStay) {
  const bool russian = QLocale::system().language() == QLocale::Russian;
  // Stops a Russian run whose locale is not available from quietly passing through the English
  // branch.
  ASSERT_EQ(russian, qEnvironmentVariableIsSet("SORTELKA_TEST_RUSSIAN"))
      << "system locale " << QLocale::system().name().toStdString()
      << " (is ru_RU.UTF-8 generated?)";
  QTranslator* translator = LoadQtTranslations(*qApp);
  EXPECT_EQ(translator != nullptr, russian) << "Qt's translations (qt6-translations-l10n)";
  const ButtonTexts standard = MessageBoxButtons();
  if (russian) {
    // Both letters are Cyrillic here, unlike the Latin "OK" expected below.
    EXPECT_EQ(standard.ok, QString::fromUtf8("ОК"));
    EXPECT_EQ(standard.cancel, QString::fromUtf8("Отмена"));
  } else {
    EXPECT_EQ(standard.ok, QString("OK"));
    EXPECT_EQ(standard.cancel, QString("Cancel"));
  }
  // The move-and-rename dialog's buttons are its own texts.
  TOKRightDlg dlg;
  EXPECT_EQ(dlg.OKBtn->text(), "OK");
  EXPECT_EQ(dlg.CancelBtn->text(), "Cancel");
  // Taken off the application before it is deleted, so that later tests start without it; deleting
  // null does nothing.
  if (translator) QCoreApplication::removeTranslator(translator);
  delete translator;
}

TEST(DesktopIdentity, NamesTheInstalledDesktopEntryAndHasAnIconWithoutATheme) {
  SetDesktopIdentity();
  const QString name = QGuiApplication::desktopFileName();
  EXPECT_EQ(name, "org.sortelka.sortelka");
  EXPECT_TRUE(QFileInfo::exists(QString(SORTELKA_DATA_DIR "/%1.desktop").arg(name)))
      << "no desktop entry data/" << name.toStdString() << ".desktop";
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  // With a theme icon the sizes depend on the installed theme, so they are checked only without
  // one.
  if (!QIcon::hasThemeIcon("sortelka")) {
    for (int size : {16, 24, 32, 48, 64, 128, 256})
      EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  }
}
