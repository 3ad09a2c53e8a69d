#include "interchange/Messages.h"

#include "platform/FileName.h"

#include <QChar>
#include <QJsonDocument>

namespace Messages {

namespace {

bool isControl(char32_t c)
{
    // C0, DEL, C1, and the bidirectional controls that reorder what a terminal shows.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString printable(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].unicode();
        if (!isControl(c)) {
            out += text[i];
            continue;
        }
        if (c < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString path(QStringView path)
{
    return printable(FileName::shown(path));
}

QString character(char32_t c)
{
    QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    if (isControl(c) || QChar::category(c) == QChar::Other_Surrogate ||
        QChar::category(c) == QChar::Other_NotAssigned || QChar::category(c) == QChar::Other_Format)
        return code;
    const char32_t one[1] = {c};
    return code + QLatin1String(" (") + QString::fromUcs4(one, 1) + u')';
}

QString jsonLine(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace Messages
