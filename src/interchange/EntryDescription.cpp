#include "interchange/EntryDescription.h"

namespace EntryDescription {

namespace {

const QString folderSeparator = QStringLiteral(" \u203A ");
const QString textSeparator = QStringLiteral(" \u00B6 ");
const QString noTitle = QStringLiteral("...");
const QString more = QStringLiteral("\u2026");

QString name(QString text)
{
    return text.replace(u'\u203A', u'>').replace(u'\u00B6', u'|');
}

} // namespace

QString compose(const QStringList& folders, const QString& title, const QString& text)
{
    QString path;
    int levels = 0;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        if (levels == maxLevels) {
            path += more + folderSeparator;
            break;
        }
        path += name(folder) + folderSeparator;
        ++levels;
        if (path.size() > maxPathLength)
            break;
    }
    // The separator after the path does not count towards its length.
    if (path.size() - folderSeparator.size() > maxPathLength) {
        qsizetype cut = maxPathLength - 1;
        if (path[cut - 1].isHighSurrogate())
            --cut;
        path = path.left(cut) + more + folderSeparator;
    }
    if (path.isEmpty() && title.isEmpty() && text.isEmpty())
        return QString();
    QString description = path + (title.isEmpty() ? noTitle : name(title));
    if (!text.isEmpty())
        description += textSeparator + text;
    return description;
}

Parts parse(const QString& description)
{
    Parts parts;
    QStringView head = description;
    if (const qsizetype at = description.indexOf(textSeparator); at >= 0) {
        head = head.first(at);
        parts.text = description.mid(at + textSeparator.size());
    }
    for (;;) {
        const qsizetype at = head.indexOf(folderSeparator);
        if (at < 0)
            break;
        if (at > 0)
            parts.folders.append(head.first(at).toString());
        head = head.sliced(at + folderSeparator.size());
    }
    if (head != noTitle)
        parts.title = head.toString();
    return parts;
}

} // namespace EntryDescription
