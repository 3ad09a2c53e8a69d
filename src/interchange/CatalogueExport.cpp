#include "interchange/CatalogueExport.h"

#include "interchange/BookmarkWriter.h"
#include "interchange/FolderTree.h"
#include "interchange/XbelWriter.h"

namespace CatalogueExport {

namespace {

QString descriptionOf(const QStringList& descriptions, qsizetype i)
{
    return i < descriptions.size() ? descriptions[i] : QString();
}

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

QByteArray markdown(const QString& title, const QStringList& links, const QStringList& descriptions)
{
    QString out = QLatin1String("# ") + markdownText(title) + QLatin1String("\n\n");
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links[i].isEmpty())
            continue;
        const QString description = descriptionOf(descriptions, i);
        const QString name =
            description.isEmpty() || description == u"..." ? links[i] : description;
        out += QLatin1String("- [") + markdownText(name) + QLatin1String("](") +
               markdownDestination(links[i]) + QLatin1String(")\n");
    }
    return out.toUtf8();
}

QByteArray text(const QString& title, const QStringList& links, const QStringList& descriptions)
{
    QString out = title + QLatin1String("\n\n");
    qsizetype number = 0;
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links[i].isEmpty())
            continue;
        out += QString::number(++number) + QLatin1String(". ") + links[i] + u'\n';
        const QString description = descriptionOf(descriptions, i);
        if (!description.isEmpty())
            out += QLatin1String("   ") + description + u'\n';
    }
    return out.toUtf8();
}

} // namespace

QByteArray write(Format format, const QString& title, const QStringList& links,
                 const QStringList& descriptions)
{
    switch (format) {
    case Format::Html:
    case Format::Xbel: {
        QStringList kept;
        QStringList keptDescriptions;
        for (qsizetype i = 0; i < links.size(); ++i) {
            if (links[i].isEmpty())
                continue;
            kept.append(links[i]);
            keptDescriptions.append(descriptionOf(descriptions, i));
        }
        const FolderTree tree(kept, keptDescriptions);
        return format == Format::Html ? BookmarkWriter::write(title, tree)
                                      : XbelWriter::write(title, tree);
    }
    case Format::Markdown:
        return markdown(title, links, descriptions);
    case Format::Text:
        return text(title, links, descriptions);
    }
    return QByteArray();
}

QStringView markdownSpecials()
{
    return u"\\`*_[]<>&!~|#";
}

} // namespace CatalogueExport
