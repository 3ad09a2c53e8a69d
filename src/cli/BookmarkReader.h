#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The bookmark file that browsers export and import (the Netscape bookmark HTML): a title,
// then nested <DL> lists whose <DT> items are folders (<H3>name</H3> and a <DL> of their own)
// or links (<A HREF="address">text</A>, perhaps followed by <DD>description).
namespace BookmarkReader {

struct Bookmark
{
    // The HREF, references decoded, with no white space at its ends and no tab or line break.
    QString address;
    // The link's text and the <DD> text after it, as a browser shows them (one line each).
    QString text;
    QString description;
    // The names of the folders that hold it, the outermost first; unnamed folders are left out.
    QStringList folders;
    // 1-based lines of its <A> tag and of its <DD> (0 without one).
    int line = 0;
    int descriptionLine = 0;
};

struct Document
{
    // The <TITLE>, else the <H1>; empty when the file has neither.
    QString title;
    int titleLine = 0;
    // Every <A> with an HREF, in document order.
    QList<Bookmark> bookmarks;
};

// Whether text, read as HTML, starts like an HTML document (a doctype, <html>, <head>, a
// <meta>, a <title>, a <dl> ...), and whether it is a bookmark file: the bookmark doctype, or
// HTML with <DT> items.
bool looksLikeHtml(QStringView text);
bool isBookmarkFile(QStringView text);

// Reads any text without failing: what is not bookmark markup is passed over. A file that holds
// one folder named as its title and nothing beside it (what a single catalogue exports to)
// gives that folder's links without that folder in their paths: it stands for the file itself.
Document read(QStringView text);

} // namespace BookmarkReader
