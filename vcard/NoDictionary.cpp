#include "vcard/ReadingDictionary.h"

// Builds without a Japanese dictionary take only the readings that cards carry.
std::unique_ptr<ReadingDictionary> OpenReadingDictionary() {
    return nullptr;
}
