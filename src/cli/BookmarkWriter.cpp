#include "cli/BookmarkWriter.h"

#include "cli/HtmlText.h"

namespace BookmarkWriter {

QByteArray write(const QString& title, const QStringList& links, const QStringList& descriptions)
{
    using HtmlText::escape;
    const QString heading = escape(title);
    QString out;
    out.reserve(256 + links.size() * 160);
    out += QLatin1String("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                         "charset=UTF-8\">\n");
    out += QLatin1String("<TITLE>") + heading + QLatin1String("</TITLE>\n");
    out += QLatin1String("<H1>") + heading + QLatin1String("</H1>\n");
    out += QLatin1String("<DL><p>\n    <DT><H3>") + heading + QLatin1String("</H3>\n");
    out += QLatin1String("    <DL><p>\n");
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links[i].isEmpty())
            continue;
        QString description = i < descriptions.size() ? descriptions[i] : QString();
        if (description.isEmpty())
            description = QStringLiteral("...");
        // A browser lists a bookmark by its name: the description, unless it says nothing.
        const QString name = description == u"..." ? links[i] : description;
        out += QLatin1String("        <DT><A HREF=\"") + escape(links[i]) + QLatin1String("\">") +
               escape(name) + QLatin1String("</A>\n");
        out += QLatin1String("        <DD>") + escape(description) + u'\n';
    }
    out += QLatin1String("    </DL><p>\n</DL><p>\n");
    return out.toUtf8();
}

} // namespace BookmarkWriter
