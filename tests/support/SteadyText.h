#pragma once

#include <QRegularExpression>
#include <QString>

// An outcome or summary text with what changes from run to run made steady: "120 ms" reads
// "N ms", "36.8 s" reads "N s". Limits such as "0.45 s" or "20 s" stay as they are.
inline QString steadyText(QString text)
{
    static const QRegularExpression ms(QStringLiteral("\\b\\d+ ms\\b"));
    static const QRegularExpression seconds(QStringLiteral("(?<!within )\\b\\d+\\.\\d s\\b"));
    text.replace(ms, QStringLiteral("N ms"));
    text.replace(seconds, QStringLiteral("N s"));
    return text;
}
