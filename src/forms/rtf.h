// Rich Text Format over QTextDocument: a reader that fills a document from
// RTF as word processors write it, and a writer that stores a document as
// RTF those word processors read back.
//
// Kept: fonts (family, size), colours (text, character background,
// paragraph background), bold, italic, underline, strike-out, superscript
// and subscript, hyperlinks (HYPERLINK fields), paragraph alignment,
// indents and spacing, soft line breaks and tabs, bulleted and numbered
// lists with their levels, and tables (rows, cells, cell widths). Pictures,
// objects, headers, footers, styles and document information are skipped.
#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace rtf {

// True when data starts as an RTF document ("{\rtf", after white space).
bool isRtf(const QByteArray &data);
bool isRtf(const QString &text);

// Replaces the contents of document with the RTF in data. Text that is not
// RTF is taken as plain text. Malformed RTF (unbalanced groups, a cut-off
// file) loads as far as it goes; nothing is raised.
void read(const QByteArray &data, QTextDocument *document);
void read(const QString &text, QTextDocument *document);

// The whole document as RTF (7-bit text: other characters are written as
// \u escapes, with a "?" for readers without Unicode).
QByteArray write(const QTextDocument *document);

} // namespace rtf
