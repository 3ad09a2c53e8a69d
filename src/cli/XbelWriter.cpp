#include "cli/XbelWriter.h"

#include "cli/FolderTree.h"

#include <QXmlStreamWriter>

#include <vector>

namespace XbelWriter {

namespace {

// What XML 1.0 can carry: tab, line breaks, and the characters from the blank on, but for
// lone surrogates and U+FFFE and U+FFFF.
QString xmlText(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // Both halves of a proper pair are stepped over, so D83D DE00 survives; either half alone
        // reaches the test below and is replaced. Each replacement is one unit for one, so the
        // length stays the same.
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool allowed = c == u'\t' || c == u'\n' || c == u'\r' ||
                             (c >= 0x20 && !QChar::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF);
        if (!allowed)
            out[i] = QChar(0xFFFD);
    }
    return out;
}

} // namespace

QByteArray write(const QString& title, const FolderTree& tree)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE xbel>"));
    xml.writeStartElement(QStringLiteral("xbel"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeTextElement(QStringLiteral("title"), xmlText(title));
    // Depth first without recursion: a description may name any number of folders.
    struct Position
    {
        qsizetype folder;
        qsizetype next;
    };
    std::vector<Position> stack{{0, 0}};
    while (!stack.empty()) {
        Position& at = stack.back();
        const FolderTree::Folder& folder = tree.folders()[at.folder];
        if (at.next == folder.items.size()) {
            stack.pop_back();
            xml.writeEndElement(); // the folder, or at last <xbel>
            continue;
        }
        const FolderTree::Item item = folder.items[at.next++];
        if (item.isFolder) {
            xml.writeStartElement(QStringLiteral("folder"));
            xml.writeTextElement(QStringLiteral("title"), xmlText(tree.folders()[item.index].name));
            stack.push_back({item.index, 0});
            continue;
        }
        const FolderTree::Entry& entry = tree.entries()[item.index];
        xml.writeStartElement(QStringLiteral("bookmark"));
        xml.writeAttribute(QStringLiteral("href"), xmlText(entry.link));
        xml.writeTextElement(QStringLiteral("title"),
                             xmlText(entry.title.isEmpty() ? entry.link : entry.title));
        if (!entry.text.isEmpty())
            xml.writeTextElement(QStringLiteral("desc"), xmlText(entry.text));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return out;
}

} // namespace XbelWriter
