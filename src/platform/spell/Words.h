#pragma once

#include <QList>
#include <QString>

// Which parts of a text are words to check. Field tags ("[PartnerName]"),
// web and e-mail addresses and words holding a digit are never words: a
// checker must not offer them as misspelt.
namespace spell {

struct Word {
    int start = 0;  // index into the text
    int length = 0;
};

// The words of text from position from on, in order.
QList<Word> wordsOf(const QString &text, int from = 0);

} // namespace spell
