#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

// Guesses how a name is read, for cards that carry no reading of their own.
class ReadingDictionary {
public:
    virtual ~ReadingDictionary() = default;
    // The reading of text, in kana; nothing when some word of it has none in the dictionary.
    virtual std::optional<QString> Reading(QStringView text) = 0;
};

// The Japanese dictionary (MeCab with IPADIC): the system's on Linux, the one beside the program
// on Windows. Null when it cannot be opened, with MeCab's reason in failure.
std::unique_ptr<ReadingDictionary> OpenReadingDictionary(QString* failure = nullptr);
