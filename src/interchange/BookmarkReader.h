#pragma once

#include "interchange/EntryDescription.h"
#include "interchange/HtmlEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The bookmark file that browsers export and import (the Netscape bookmark HTML): a title,
// then nested <DL> lists whose <DT> items are folders (<H3>name</H3> and a <DL> of their own)
// or links (<A HREF="address">text</A>, perhaps followed by <DD>description).
namespace BookmarkReader {

// How much of a folder path a bookmark keeps: one level more than a description shows, so that
// dropping the folder that stands for the file itself still shows whether the path was cut;
// and the length of a folder's name.
inline constexpr int keptLevels = EntryDescription::maxLevels + 2;
inline constexpr qsizetype maxNameLength = EntryDescription::maxPathLength;

struct Bookmark
{
    // The HREF, references decoded, with no white space at its ends and no tab or line break.
    QString address;
    // The link's text and the <DD> text after it, as a browser shows them (one line each).
    QString text;
    QString description;
    // The names of the folders that hold it, the outermost first; unnamed folders are left out.
    // Only the outermost few are kept, each cut to the length a description shows
    // (EntryDescription): a path of a thousand folders costs no more than one of ten.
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

// An HREF as the URL rules read it: tabs and line breaks dropped, white space at its ends too.
QString cleanAddress(const QString& href);

// Whether bytes, read as HTML in any charset that keeps ASCII as it is, start like an HTML
// document (a doctype, <html>, <head>, a <meta>, a <title>, a <dl> ...), and whether they are a
// bookmark file: the bookmark doctype, or HTML with <DT> items.
bool looksLikeHtml(QByteArrayView bytes);
bool isBookmarkFile(QByteArrayView bytes);

// What the <meta> tags before the first list declare, read as HTML reads them
// (HtmlEncoding::declared): the encoding by its name in lower case ("windows-1251"), the
// label as given and where its tag starts.
HtmlEncoding::Declaration declaredCharset(QByteArrayView bytes);

// Reads any text without failing, in time and memory that grow with its length alone: what is
// not bookmark markup is passed over. A file that holds
// one folder named as its title and nothing beside it (what a single catalogue exports to)
// gives that folder's links without that folder in their paths: it stands for the file itself.
Document read(QStringView text);

} // namespace BookmarkReader
