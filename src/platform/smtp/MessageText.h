#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

// The pieces a message is made of on the wire: checked addresses and header
// values, encoded header fields, quoted-printable text and the DATA stream.
// Everything here produces 7-bit text with CR LF line ends and no line longer
// than 998 octets.
namespace smtp::text {

// True when the text holds no CR, LF or NUL (it can be a header value or a
// command argument without adding lines of its own).
bool isSafeValue(QStringView value);

// True when the address is a plain "local@domain" that can go into MAIL
// FROM / RCPT TO and a To or From field as it is: one "@", a dot-atom local
// part (no blanks, quotes, brackets, list or group syntax) and a domain of
// at least two labels of letters, digits and hyphens.
bool isValidAddress(QStringView address);

// A header field "Name: value" for unstructured text (Subject, X-Mailer):
// plain ASCII is folded at blanks; anything else, or a word too long to
// fold, is written as RFC 2047 encoded words. No CR LF at the end.
QByteArray unstructuredField(const QByteArray &name, const QString &value);

// Splits a From text "Display Name <address>" (or a bare address) into its
// two parts.
void splitMailbox(const QString &fromText, QString *name, QString *address);

// The field "From: phrase <address>" (or "From: address" without a name).
// The phrase is an atom sequence as it is, a quoted string when the name
// holds specials, or RFC 2047 encoded words when it is not ASCII, looks
// like an encoded word or does not fit a line; it folds between its words.
QByteArray mailboxField(const QByteArray &fieldName, const QString &name, const QString &address);

// Date as RFC 5322 writes it, with English day and month names:
// "Tue, 05 Mar 2024 14:03:22 +0100".
QByteArray rfc5322Date(const QDateTime &when);

// Quoted-printable text (RFC 2045) of the bytes. A CR LF pair is a line
// break; a CR or LF on its own is kept as a byte (=0D, =0A). The result
// always ends with CR LF and decodes exactly to the input: when the input
// does not end with a line break the last line ends in a soft break.
QByteArray quotedPrintable(const QByteArray &bytes);

// The bytes that go between DATA's 354 and the final ".": every line end
// made CR LF, lines starting with "." doubled, a CR LF added at the end
// when missing, then "." CR LF. Returns an empty array when a line is
// longer than 998 octets (such content must be encoded first).
QByteArray dataStream(const QByteArray &content);

// The longest line (without its line end) of CR LF text.
qsizetype longestLine(const QByteArray &content);

} // namespace smtp::text
