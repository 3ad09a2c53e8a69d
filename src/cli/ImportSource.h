#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// What an import reads: a browser's bookmark file, a plain list of addresses (one a line), or
// a catalogue that another editor wrote in UTF-8. All three are UTF-8 (a byte order mark is
// allowed); the kind is told from the text itself, not from the file's name.
namespace ImportSource {

enum class Kind { Bookmarks, AddressList, Catalogue };

struct Entry
{
    QString link;
    // As the source gives it; may be empty or hold line breaks (the import rules settle that).
    QString description;
    // 1-based lines of the link and of the description in the source.
    int line = 0;
    int descriptionLine = 0;
};

struct Source
{
    bool ok = false;
    // Why the bytes cannot be imported, and the line it concerns (0: the file as a whole).
    QString error;
    int errorLine = 0;

    Kind kind = Kind::AddressList;
    // The source's own title (a bookmark file's <TITLE> or <H1>, a catalogue's line 1); empty
    // when it has none.
    QString title;
    int titleLine = 0;
    QList<Entry> entries;
};

// A bookmark becomes an entry whose description is its <DD> text, else its link's text, with
// its folder path in front ("Работа / Qt: Qt documentation"). Text whose every line from the
// second on is an address is a list (a first line that is none is its heading, its title);
// other text is a catalogue. A catalogue's entries with an empty link are passed over, as its
// own writer would drop them; a list's blank lines too.
Source read(QByteArrayView bytes);

// Whether a line of a list reads as an address: one word with a scheme ("http://", "mailto:"),
// or a host name with a dot ("www.example.com/page"), or an e-mail address.
bool looksLikeAddress(QStringView line);

QString kindName(Kind kind);

} // namespace ImportSource
