#pragma once

#include <QString>
#include <QStringView>

// Text as HTML carries it: character references in, escaping out.
namespace HtmlText {

// text with its character references (&amp; &eacute; &#1071; &#x44F;) replaced by the
// characters they stand for. A name that is not known, or a reference without its ";", stays
// as written; a number that is no character (0, a surrogate, past U+10FFFF) becomes U+FFFD.
QString decodeReferences(QStringView text);

// text with its runs of HTML white space (blank, tab, CR, LF, form feed) made one blank each,
// and none at either end: how a browser shows the text of an element.
QString collapseWhiteSpace(QStringView text);

// text safe inside an element or a quoted attribute: & < > " ' as references, and control
// characters other than the tab as numeric references, so nothing in it can end the element
// or the attribute, or open another.
QString escape(QStringView text);

} // namespace HtmlText
