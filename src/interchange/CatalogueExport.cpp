#include "interchange/CatalogueExport.h"

#include "interchange/BookmarkWriter.h"
#include "interchange/FolderTree.h"
#include "interchange/Messages.h"
#include "interchange/XbelWriter.h"

namespace CatalogueExport {

namespace {

// A backslash before each character that markdown could read as markup within a line: emphasis,
// code, brackets, images, raw HTML, entity references, strike-through, table cells, a heading's
// closing hashes. (Line-start markers cannot arise: nothing escaped here starts a line.)
QString markdownText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (markdownSpecials().contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

// A link destination in angle brackets: only <, > and the backslash need escaping there, and
// "&" so that no entity reference is read in it.
QString markdownDestination(QStringView link)
{
    QString out;
    out.reserve(link.size() + 2);
    out += u'<';
    for (const QChar c : link) {
        if (c == u'<' || c == u'>' || c == u'\\' || c == u'&')
            out += u'\\';
        out += c;
    }
    out += u'>';
    return out;
}

} // namespace

Writer::Writer(Format format, Sink sink, bool shown)
    : m_format(format), m_sink(std::move(sink)), m_shown(shown)
{
    if (m_format == Format::Html || m_format == Format::Xbel)
        m_tree = std::make_unique<FolderTree>();
}

Writer::~Writer() = default;

QString Writer::out(const QString& value) const
{
    return m_shown ? Messages::printable(value) : value;
}

void Writer::title(const QString& title)
{
    m_title = title;
    if (m_format == Format::Markdown)
        m_sink((QLatin1String("# ") + out(markdownText(title)) + QLatin1String("\n\n")).toUtf8());
    else if (m_format == Format::Text)
        m_sink((out(title) + QLatin1String("\n\n")).toUtf8());
}

void Writer::entry(const QString& link, const QString& description)
{
    if (link.isEmpty())
        return;
    switch (m_format) {
    case Format::Html:
    case Format::Xbel:
        m_tree->add(link, description);
        return;
    case Format::Markdown: {
        const QString& name = description.isEmpty() || description == u"..." ? link : description;
        m_sink((QLatin1String("- [") + out(markdownText(name)) + QLatin1String("](") +
                out(markdownDestination(link)) + QLatin1String(")\n"))
                   .toUtf8());
        return;
    }
    case Format::Text: {
        QString line = QString::number(++m_number) + QLatin1String(". ") + out(link) + u'\n';
        if (!description.isEmpty())
            line += QLatin1String("   ") + out(description) + u'\n';
        m_sink(line.toUtf8());
        return;
    }
    }
}

void Writer::finish()
{
    if (!m_tree)
        return;
    if (m_format == Format::Html)
        BookmarkWriter::write(m_title, *m_tree, m_sink, m_shown);
    else if (m_format == Format::Xbel)
        XbelWriter::write(m_title, *m_tree, m_sink, m_shown);
    m_tree.reset();
}

QByteArray write(Format format, const QString& title, const QStringList& links,
                 const QStringList& descriptions)
{
    QByteArray out;
    Writer writer(format, [&out](QByteArrayView bytes) { out.append(bytes); });
    writer.title(title);
    for (qsizetype i = 0; i < links.size(); ++i)
        writer.entry(links[i], i < descriptions.size() ? descriptions[i] : QString());
    writer.finish();
    return out;
}

QStringView markdownSpecials()
{
    return u"\\`*_[]<>&!~|#";
}

} // namespace CatalogueExport
