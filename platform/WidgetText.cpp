/*
 * Carries texts between cp1251 and QString through UTF-8; Ru passes through cp1251 first, losing
 * whatever that cannot hold.
 */
#include "platform/WidgetText.h"

#include "platform/CodePage.h"

QString ToQt(std::string_view cp1251) {
  const std::string utf8 = platform::Utf8FromCp1251(cp1251);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
  return platform::Cp1251FromUtf8(text.toStdString());
}

QString Ru(const char* utf8) {
  return ToQt(platform::Cp1251FromUtf8(utf8));
}
