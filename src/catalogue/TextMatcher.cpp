#include "catalogue/TextMatcher.h"

#include "catalogue/CatalogueFormat.h"

#include <QChar>

#include <cstring>

namespace {

// Each byte of the code page with its character folded as Qt folds letter case, and the first
// byte whose character folds alike: two bytes are the same letter, case aside, exactly when
// they have the same first byte.
struct Folding
{
    std::array<char32_t, 256> folded{};
    std::array<unsigned char, 256> first{};
};

const Folding& folding()
{
    static const Folding table = [] {
        Folding made;
        QByteArray bytes(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        const QString characters = CatalogueFormat::decode(bytes);
        for (int i = 0; i < 256; ++i)
            made.folded[std::size_t(i)] = QChar::toCaseFolded(char32_t(characters[i].unicode()));
        for (int i = 0; i < 256; ++i) {
            int first = 0;
            while (made.folded[std::size_t(first)] != made.folded[std::size_t(i)])
                ++first;
            made.first[std::size_t(i)] = static_cast<unsigned char>(first);
        }
        return made;
    }();
    return table;
}

// Characters that fill links and descriptions: a poor choice of what to look for first.
bool isCommon(unsigned char first)
{
    static const QByteArray common = [] {
        const QString characters = QStringLiteral(" ./:-_=?&etaoinsrhwpcmоеаинтсрлв");
        QByteArray folded;
        for (const QChar c : characters) {
            const QByteArray byte = CatalogueFormat::encode(QStringView(&c, 1));
            folded += char(folding().first[static_cast<unsigned char>(byte[0])]);
        }
        return folded;
    }();
    return common.contains(char(first));
}

} // namespace

TextMatcher::TextMatcher(const QString& text, Kind kind)
{
    if (kind == Kind::RegularExpression) {
        QRegularExpression expression(text, QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
        if (!expression.isValid()) {
            m_error = QStringLiteral("'%1' is not a regular expression: %2 at character %3")
                          .arg(text, expression.errorString())
                          .arg(expression.patternErrorOffset() + 1);
            return;
        }
        m_expression = std::move(expression);
        return;
    }

    const Folding& table = folding();
    m_first = table.first.data();
    const QList<uint> characters = text.toUcs4();
    m_folded.reserve(characters.size());
    for (const uint c : characters) {
        const char32_t folded = QChar::toCaseFolded(char32_t(c));
        int byte = 0;
        while (byte < 256 && table.folded[std::size_t(byte)] != folded)
            ++byte;
        if (byte == 256) {
            // Every character of a value has a byte: this one is in none.
            m_impossible = true;
            return;
        }
        m_folded += char(table.first[std::size_t(byte)]);
    }

    // The byte looked for first: one that few bytes fold to, and not a common one.
    int best = -1;
    for (qsizetype i = 0; i < m_folded.size(); ++i) {
        const unsigned char first = static_cast<unsigned char>(m_folded[i]);
        int variants = 0;
        for (int byte = 0; byte < 256; ++byte)
            variants += table.first[std::size_t(byte)] == first;
        const int cost = variants * 2 + (isCommon(first) ? 1 : 0);
        if (best < 0 || cost < best) {
            best = cost;
            m_anchor = i;
        }
    }
    if (m_folded.isEmpty())
        return;
    const unsigned char anchor = static_cast<unsigned char>(m_folded[m_anchor]);
    for (int byte = 0; byte < 256; ++byte) {
        if (table.first[std::size_t(byte)] != anchor)
            continue;
        if (m_anchorCount == int(m_anchorBytes.size())) {
            // More bytes than are worth a search each: every position is tried instead.
            m_anchorCount = 0;
            break;
        }
        m_anchorBytes[std::size_t(m_anchorCount++)] = char(byte);
    }
}

TextMatcher::Match TextMatcher::match(QByteArrayView value) const
{
    if (m_expression) {
        const QRegularExpressionMatch found = m_expression->match(CatalogueFormat::decode(value));
        // A match that stopped at the matching engine's limits is no answer, not a "no".
        if (!found.isValid())
            return Match::TooComplex;
        return found.hasMatch() ? Match::Yes : Match::No;
    }
    if (!m_error.isEmpty())
        return Match::No;
    return holdsText(value) ? Match::Yes : Match::No;
}

bool TextMatcher::holdsText(QByteArrayView value) const
{
    if (m_impossible)
        return false;
    const qsizetype length = m_folded.size();
    if (length == 0)
        return true;
    if (value.size() < length)
        return false;
    const unsigned char* first = m_first;
    const char* data = value.data();
    const char* wanted = m_folded.constData();
    const qsizetype lastStart = value.size() - length;
    const auto at = [&](qsizetype start) {
        for (qsizetype k = 0; k < length; ++k) {
            if (first[static_cast<unsigned char>(data[start + k])] !=
                static_cast<unsigned char>(wanted[k]))
                return false;
        }
        return true;
    };
    if (m_anchorCount == 0) {
        for (qsizetype start = 0; start <= lastStart; ++start) {
            if (at(start))
                return true;
        }
        return false;
    }
    // The anchor's byte can stand only where a whole match still fits around it.
    const qsizetype end = lastStart + m_anchor + 1;
    for (int v = 0; v < m_anchorCount; ++v) {
        qsizetype from = m_anchor;
        while (from < end) {
            const void* hit =
                std::memchr(data + from, m_anchorBytes[std::size_t(v)], std::size_t(end - from));
            if (!hit)
                break;
            const qsizetype found = static_cast<const char*>(hit) - data;
            if (at(found - m_anchor))
                return true;
            from = found + 1;
        }
    }
    return false;
}
