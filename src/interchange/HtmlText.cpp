#include "interchange/HtmlText.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <optional>

namespace HtmlText {

namespace {

struct NamedReference
{
    const char* name;
    char32_t character;
};

// The named references of HTML 4 (and XML's apos): what bookmark files and hand-written pages
// use. HTML5's longer list adds rare mathematical names; an unknown name is kept as written.
constexpr NamedReference namedReferences[] = {
    {"quot", 34},     {"amp", 38},      {"apos", 39},      {"lt", 60},        {"gt", 62},
    {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},
    {"fnof", 402},    {"circ", 710},    {"tilde", 732},    {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250},
    {"oline", 8254},  {"frasl", 8260},  {"euro", 8364},    {"image", 8465},   {"weierp", 8472},
    {"real", 8476},   {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},
    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},
    {"uArr", 8657},   {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704},
    {"part", 8706},   {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},
    {"notin", 8713},  {"ni", 8715},     {"prod", 8719},    {"sum", 8721},     {"minus", 8722},
    {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},    {"infin", 8734},   {"ang", 8736},
    {"and", 8743},    {"or", 8744},     {"cap", 8745},     {"cup", 8746},     {"int", 8747},
    {"there4", 8756}, {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},
    {"equiv", 8801},  {"le", 8804},     {"ge", 8805},      {"sub", 8834},     {"sup", 8835},
    {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855},
    {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970},
    {"rfloor", 8971}, {"lang", 9001},   {"rang", 9002},    {"loz", 9674},     {"spades", 9824},
    {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
};

// The Greek letters in code order from U+0391 and from U+03B1 (U+03A2 is no letter).
constexpr const char* upperGreek[] = {
    "Alpha", "Beta",   "Gamma",   "Delta", "Epsilon", "Zeta",    "Eta",  "Theta", "Iota",
    "Kappa", "Lambda", "Mu",      "Nu",    "Xi",      "Omicron", "Pi",   "Rho",   nullptr,
    "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"};
constexpr const char* lowerGreek[] = {
    "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",  "theta", "iota",
    "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",   "rho",   "sigmaf",
    "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega"};

// Latin-1's upper half, U+00A0 to U+00FF, in code order.
constexpr const char* latin1[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
static_assert(std::size(latin1) == 96 && std::size(upperGreek) == 25 &&
              std::size(lowerGreek) == 25);

void insertRun(QHash<QString, char32_t>& table, const char* const* names, qsizetype count,
               char32_t first)
{
    for (qsizetype i = 0; i < count; ++i)
        if (names[i])
            table.insert(QString::fromLatin1(names[i]), first + char32_t(i));
}

const QHash<QString, char32_t>& referenceTable()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> result;
        for (const NamedReference& reference : namedReferences)
            result.insert(QString::fromLatin1(reference.name), reference.character);
        insertRun(result, upperGreek, std::size(upperGreek), 0x391);
        insertRun(result, lowerGreek, std::size(lowerGreek), 0x3B1);
        insertRun(result, latin1, std::size(latin1), 0xA0);
        return result;
    }();
    return table;
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

void appendCharacter(QString& out, char32_t character)
{
    if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        character = 0xFFFD;
    const char32_t one[1] = {character};
    out += QString::fromUcs4(one, 1);
}

// The number of a numeric reference, if digits are all digits of base.
std::optional<char32_t> numericReference(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        // Past U+10FFFF the value only needs to stay too large, not to grow.
        if (value <= 0x10FFFF)
            value = value * char32_t(base) + char32_t(digit);
    }
    return value;
}

} // namespace

QString decodeReferences(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (amp >= 0) {
        out += text.sliced(done, amp - done);
        done = amp;
        // A reference is short; an "&" with no ";" soon after is only an ampersand. Only that
        // far is looked at, so a run of "&" costs no more than any other text.
        const QStringView near =
            text.sliced(amp + 1, std::min<qsizetype>(33, text.size() - amp - 1));
        const qsizetype semicolon = near.indexOf(u';');
        const qsizetype end = semicolon < 0 ? -1 : amp + 1 + semicolon;
        std::optional<char32_t> character;
        if (end > amp) {
            const QStringView body = text.sliced(amp + 1, end - amp - 1);
            if (body.startsWith(u'#')) {
                if (body.size() > 1 && (body[1] == u'x' || body[1] == u'X'))
                    character = numericReference(body.sliced(2), 16);
                else
                    character = numericReference(body.sliced(1), 10);
            } else {
                const auto& table = referenceTable();
                const auto found = table.constFind(body.toString());
                if (found != table.constEnd())
                    character = *found;
            }
        }
        if (character) {
            appendCharacter(out, *character);
            done = end + 1;
        } else {
            out += u'&';
            done = amp + 1;
        }
        amp = text.indexOf(u'&', done);
    }
    out += text.sliced(done);
    return out;
}

QString collapseWhiteSpace(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* next = begin;
    bool blank = false;
    for (const QChar c : text) {
        if (isHtmlSpace(c)) {
            blank = next != begin;
            continue;
        }
        if (blank)
            *next++ = u' ';
        blank = false;
        *next++ = c.unicode();
    }
    out.truncate(next - begin);
    return out;
}

QString escape(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool control = (c < 0x20 && c != u'\t') || c == 0x7F;
        if (!control && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'')
            continue;
        out += text.sliced(done, i - done);
        done = i + 1;
        switch (c) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += QStringLiteral("&#%1;").arg(uint(c));
        }
    }
    out += text.sliced(done);
    return out;
}

} // namespace HtmlText
