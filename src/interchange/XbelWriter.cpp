#include "interchange/XbelWriter.h"

#include "interchange/FolderTree.h"
#include "interchange/Messages.h"

#include <QIODevice>
#include <QXmlStreamWriter>

namespace XbelWriter {

namespace {

// What XML 1.0 can carry: tab, line breaks, and the characters from the blank on, but for
// lone surrogates and U+FFFE and U+FFFF.
QString keptByXml(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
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

// What the XML writer writes, handed on in pieces of a fair size: it writes a few bytes at a
// time.
class SinkDevice final : public QIODevice
{
public:
    explicit SinkDevice(const std::function<void(QByteArrayView bytes)>& sink) : m_sink(sink)
    {
        open(QIODevice::WriteOnly);
    }
    void send()
    {
        if (!m_piece.isEmpty())
            m_sink(m_piece);
        m_piece.clear();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_piece.append(data, qsizetype(size));
        if (m_piece.size() >= 64 * 1024)
            send();
        return size;
    }

private:
    const std::function<void(QByteArrayView bytes)>& m_sink;
    QByteArray m_piece;
};

} // namespace

void write(const QString& title, const FolderTree& tree,
           const std::function<void(QByteArrayView bytes)>& sink, bool shown)
{
    const auto xmlText = [shown](const QString& text) {
        return shown ? Messages::printable(text) : keptByXml(text);
    };
    SinkDevice out(sink);
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE xbel>"));
    xml.writeStartElement(QStringLiteral("xbel"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeTextElement(QStringLiteral("title"), xmlText(title));
    tree.walk({[&](const FolderTree::Folder& folder) {
                   xml.writeStartElement(QStringLiteral("folder"));
                   xml.writeTextElement(QStringLiteral("title"), xmlText(folder.name));
               },
               [&] { xml.writeEndElement(); },
               [&](const FolderTree::Entry& entry) {
                   xml.writeStartElement(QStringLiteral("bookmark"));
                   xml.writeAttribute(QStringLiteral("href"), xmlText(entry.link));
                   xml.writeTextElement(QStringLiteral("title"),
                                        xmlText(entry.title.isEmpty() ? entry.link : entry.title));
                   if (!entry.text.isEmpty())
                       xml.writeTextElement(QStringLiteral("desc"), xmlText(entry.text));
                   xml.writeEndElement();
               }});
    xml.writeEndElement(); // <xbel>
    xml.writeEndDocument();
    out.send();
}

} // namespace XbelWriter
