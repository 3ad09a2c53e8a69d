#include "interchange/BookmarkWriter.h"

#include "interchange/FolderTree.h"
#include "interchange/HtmlText.h"
#include "interchange/Messages.h"

namespace BookmarkWriter {

void write(const QString& title, const FolderTree& tree,
           const std::function<void(QByteArrayView bytes)>& sink, bool shown)
{
    const auto escape = [shown](const QString& text) {
        return shown ? Messages::printable(HtmlText::escape(text)) : HtmlText::escape(text);
    };
    const QString heading = escape(title);
    QString out;
    const auto send = [&] {
        sink(out.toUtf8());
        out.clear();
    };
    out += QLatin1String("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                         "charset=UTF-8\">\n");
    out += QLatin1String("<TITLE>") + heading + QLatin1String("</TITLE>\n");
    out += QLatin1String("<H1>") + heading + QLatin1String("</H1>\n");
    out += QLatin1String("<DL><p>\n");
    int depth = 1;
    const bool titleFolder = tree.belongsInTitleFolder(title);
    if (titleFolder) {
        out += QLatin1String("    <DT><H3>") + heading + QLatin1String("</H3>\n    <DL><p>\n");
        ++depth;
    }
    send();
    const auto indent = [&depth] { return QString(4 * depth, u' '); };
    tree.walk({[&](const FolderTree::Folder& folder) {
                   out += indent() + QLatin1String("<DT><H3>") + escape(folder.name) +
                          QLatin1String("</H3>\n") + indent() + QLatin1String("<DL><p>\n");
                   ++depth;
                   send();
               },
               [&] {
                   --depth;
                   out += indent() + QLatin1String("</DL><p>\n");
                   send();
               },
               [&](const FolderTree::Entry& entry) {
                   out += indent() + QLatin1String("<DT><A HREF=\"") + escape(entry.link) +
                          QLatin1String("\">") +
                          escape(entry.title.isEmpty() ? entry.link : entry.title) +
                          QLatin1String("</A>\n");
                   if (!entry.text.isEmpty())
                       out += indent() + QLatin1String("<DD>") + escape(entry.text) + u'\n';
                   send();
               }});
    if (titleFolder)
        out += QLatin1String("    </DL><p>\n");
    out += QLatin1String("</DL><p>\n");
    send();
}

} // namespace BookmarkWriter
