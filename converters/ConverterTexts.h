#pragma once

#include "converters/Conversions.h"

#include <QStringView>

// What tells the two converter programs apart; they share everything else.
struct ConverterTexts {
    QStringView label1;
    QStringView label4;
    QStringView openTitle;
    QStringView openFilter; // "description|pattern|"
    QStringView saveTitle;
    QStringView saveFilter;
    QStringView saveName; // offered by the save dialog
    int label3Height;     // pixels: the 2.10 converter leaves room for a longer path
    bool centredOnScreen; // otherwise the window system places the window
    Conversion convert;
};

inline constexpr ConverterTexts pelconv200Texts{
    .label1 = u"1. ＰＥＬＮＯＶＡVer1.00かVer1.20のデーターファイル（pelnova.dat）を選択して下さい",
    .label4 = u"2. ＰＥＬＮＯＶＡVer2.00が入ってるフォルダに pelnova200.dat というファイル名で変換して下さい",
    .openTitle = u"Ver1.00かVer1.20のデーターファイル（pelnova.dat）の選択",
    .openFilter = u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)|pelnova.dat|",
    .saveTitle = u"ＰＥＬＮＯＶＡVer2.00データーファイルに変換",
    .saveFilter = u"ＰＥＬＮＯＶＡVer2.00ファイル|pelnova200.dat|",
    .saveName = u"pelnova200.dat",
    .label3Height = 495 / 15,
    .centredOnScreen = true,
    .convert = ConvertTo200,
};

inline constexpr ConverterTexts pelconv210Texts{
    .label1 = u"1. ＰＥＬＮＯＶＡVer2.00のデーターファイル（pelnova200.dat）を選択して下さい",
    .label4 = u"2. ＰＥＬＮＯＶＡVer2.10が入ってるフォルダに pelnova210.dat というファイル名で変換して下さい",
    .openTitle = u"Ver2.00のデーターファイル（pelnova200.dat）の選択",
    .openFilter = u"ＰＥＬＮＯＶＡVer2.00データーファイル(pelnova200.dat)|pelnova200.dat|",
    .saveTitle = u"ＰＥＬＮＯＶＡVer2.10データーファイルに変換",
    .saveFilter = u"ＰＥＬＮＯＶＡVer2.10データーファイル|pelnova210.dat|",
    .saveName = u"pelnova210.dat",
    .label3Height = 735 / 15,
    .centredOnScreen = false,
    .convert = ConvertTo210,
};
