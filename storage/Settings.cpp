/*
 * Converts between the settings file's bytes, text in code page 932, and the window places with
 * the dial mode. Reading and writing must keep the same line order: the edges of each slot, then
 * the dial word. An edge without a number is written as the text it was read with, even text that
 * is no number.
 */
#include "storage/Settings.h"

#include "cp932/Cp932.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

namespace {

constexpr QStringView dialOn = u"USEDIAL";
constexpr QStringView dialOff = u"NOTDIAL";

} // namespace

std::optional<double> PlaceValue::Twips() const {
    // A number set by SetCorner wins over the text, which still holds the line read earlier.
    if (number) {
        return double(*number);
    }
    return NumberText::ReadWholeNumber(text);
}

QString PlaceValue::FileText() const {
    return number ? NumberText::FileForm(*number) : text;
}

std::optional<QPointF> WindowPlaces::Corner(WindowSlot s) const {
    const auto y = Top(s).Twips();
    const auto x = Left(s).Twips();
    if (!x || !y) {
        return std::nullopt;
    }
    return QPointF(*x, *y);
}

void WindowPlaces::SetCorner(WindowSlot s, QPointF twips) {
    Top(s).number = float(twips.y());
    Left(s).number = float(twips.x());
}

std::optional<bool> ReadSettings(QByteArrayView bytes, WindowPlaces& places) {
    const QString text = Cp932::Decode(bytes);
    TextLines lines(text);
    QStringView line;
    for (int slot = 0; slot < WindowPlaces::slotCount; ++slot) {
        for (PlaceValue* value : {&places.top[size_t(slot)], &places.left[size_t(slot)]}) {
            if (!lines.Next(line)) {
                return std::nullopt;
            }
            *value = PlaceValue{line.toString(), std::nullopt};
        }
    }
    if (!lines.Next(line)) {
        return std::nullopt;
    }
    return line != dialOff;
}

std::optional<bool> LoadSettings(WindowPlaces& places, const QString& folder) {
    QByteArray bytes;
    // The name is simply appended, so folder must end in a separator.
    if (!ReadWholeFile(folder + settingsFileName, bytes)) {
        return std::nullopt;
    }
    return ReadSettings(bytes, places);
}

QByteArray SettingsBytes(const WindowPlaces& places, bool dialMode) {
    QString text;
    for (int slot = 0; slot < WindowPlaces::slotCount; ++slot) {
        text += places.top[size_t(slot)].FileText() + QLatin1String("\r\n");
        text += places.left[size_t(slot)].FileText() + QLatin1String("\r\n");
    }
    text += (dialMode ? dialOn : dialOff).toString() + QLatin1String("\r\n");
    return Cp932::Encode(text);
}

bool SaveSettings(const WindowPlaces& places, bool dialMode, const QString& folder) {
    return ReplaceFile(folder + settingsFileName, SettingsBytes(places, dialMode));
}
