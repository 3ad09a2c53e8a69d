#pragma once

#include "Result.h"
#include "interchange/BookmarkReader.h"
#include "interchange/SourceError.h"

#include <QByteArrayView>
#include <QString>

// XBEL, the XML bookmark format: <xbel> with its <title>, nested <folder>s each named by its
// own <title>, and <bookmark href="..."> with a <title> and a <desc>. Read into the same
// document as a bookmark file.
namespace XbelReader {

// An XML declaration, doctype or comment, and an <xbel> element near the start.
bool isXbel(QByteArrayView bytes);

struct Contents
{
    // As the file declares it, in lower case ("utf-8" when it declares none).
    QString encoding;
    BookmarkReader::Document document;
};

// The XML must be well-formed; it may declare its encoding, but no entities of its own (no
// XBEL needs them, and each reference to one could stand for thousands of characters). Why
// not, and the line where that was found, otherwise.
Result<Contents, SourceError> read(QByteArrayView bytes);

} // namespace XbelReader
