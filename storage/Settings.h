#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QPointF>
#include <QString>
#include <array>
#include <optional>

inline constexpr QLatin1String settingsFileName("OPTION.dat");

enum class WindowSlot { Main = 0, Touroku = 1, Del = 2, Henkou = 3, Maxhenkou = 4, Ver = 5 };

// One saved edge in twips: the text read from the file until the window has closed once, then
// the window's position as a single-precision number.
struct PlaceValue {
    QString text;
    std::optional<float> number;

    std::optional<double> Twips() const;
    QString FileText() const;
};

// Saved top and left edges of the six windows.
struct WindowPlaces {
    static constexpr int slotCount = 6;
    std::array<PlaceValue, slotCount> top;
    std::array<PlaceValue, slotCount> left;

    PlaceValue& Top(WindowSlot s) { return top[size_t(s)]; }
    PlaceValue& Left(WindowSlot s) { return left[size_t(s)]; }
    const PlaceValue& Top(WindowSlot s) const { return top[size_t(s)]; }
    const PlaceValue& Left(WindowSlot s) const { return left[size_t(s)]; }

    // The saved top-left corner in twips; nothing unless both edges are numbers.
    std::optional<QPointF> Corner(WindowSlot s) const;
    void SetCorner(WindowSlot s, QPointF twips);
};

// Fills the places and returns the dial mode (on unless the last line is exactly "NOTDIAL");
// nothing when the file is short.
std::optional<bool> ReadSettings(QByteArrayView bytes, WindowPlaces& places);
// Reads folder + "OPTION.dat"; nothing when it is missing, unreadable or short.
std::optional<bool> LoadSettings(WindowPlaces& places, const QString& folder);

QByteArray SettingsBytes(const WindowPlaces& places, bool dialMode);
bool SaveSettings(const WindowPlaces& places, bool dialMode, const QString& folder);
