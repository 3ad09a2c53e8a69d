#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <optional>

// Finds a text in the values of a catalogue as they are kept, bytes of the code page, letter
// case aside for every script the code page holds (Cyrillic as Latin): a plain text is
// matched without decoding a value, so that a million entries are searched in moments. A
// regular expression is matched on the decoded value, also letter case aside.
class TextMatcher
{
public:
    enum class Kind { Text, RegularExpression };

    explicit TextMatcher(const QString& text, Kind kind = Kind::Text);

    // False only for a regular expression that does not compile; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    enum class Match { No, Yes, TooComplex };
    // Whether value, bytes of the code page, holds the text. An empty text is in every value.
    // TooComplex: the regular expression ran out of its matching budget on this value
    // (catastrophic backtracking), so whether it matches is not known.
    Match match(QByteArrayView value) const;
    // The same, for a plain text, which is never too complex.
    bool matches(QByteArrayView value) const { return match(value) == Match::Yes; }

private:
    bool holdsText(QByteArrayView value) const;

    // For each byte, the first byte of the code page whose character folds alike.
    const unsigned char* m_first = nullptr;
    // The text with each character as that first byte.
    QByteArray m_folded;
    // The text holds a character that no byte of the code page folds to: it is in no value.
    bool m_impossible = false;
    // The position in the text whose byte is looked for first, and the bytes that fold to it.
    qsizetype m_anchor = 0;
    std::array<char, 4> m_anchorBytes{};
    int m_anchorCount = 0;
    std::optional<QRegularExpression> m_expression;
    QString m_error;
};
