#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

// Texts from files, made fit to show on a terminal.
namespace Messages {

// text with its control characters shown as \xNN (\u{NNNN} past Latin-1's C1 range), so that
// a file cannot move the cursor, recolour or retitle the terminal it is listed on.
QString printable(QStringView text);

// A file's path as the user reads it (a name that is no UTF-8 in Windows-1251, see
// FileName::shown), printable.
QString path(QStringView path);

// "U+1F600 (😀)": a character for a message; the character itself only when it is printable.
QString character(char32_t c);

// object as compact JSON, on one line.
QString jsonLine(const QJsonObject& object);

} // namespace Messages
