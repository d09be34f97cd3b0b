#pragma once
// The widget border of the code page: control texts are cp1251 bytes on
// our side and QString on Qt's.

#include <QString>
#include <string>
#include <string_view>

QString ToQt(std::string_view cp1251);
std::string FromQt(const QString& text);

/// A Russian text written in UTF-8 in the source, as the widget shows it
/// once it has been held as cp1251 like every other text.
QString Ru(const char* utf8);
