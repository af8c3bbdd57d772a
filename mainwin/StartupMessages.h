#pragma once

#include <QString>

// The texts of the start-up and the main window's own prompts.
namespace MainTexts {

inline QString WelcomeText() {
    return QStringLiteral("ＰＥＬＮＯＶＡVer2.10をダウンロードして頂き誠にありがとうございます");
}
inline QString WelcomeTitle() {
    return QStringLiteral("ＰＥＬＮＯＶＡVer2.10へようこそ");
}
inline QString WrongHeaderText() {
    return QStringLiteral(
        "読み込まれたファイル (pelnova210.dat) はＰＥＬＮＯＶＡVer.2.10で使えない形式のファイルです");
}
inline QString WrongHeaderTitle() {
    return QStringLiteral("ファイル読み込みエラー");
}
inline QString FailureText() {
    return QStringLiteral("データーファイル(pelnova210.dat)がフォルダーにありません\r\n"
                          "前バージョンのファイルは付属のPELCONV210でVer2.10形式のファイルに変換できます");
}
// The capacity or the count line is beyond the 32767 entries a book holds.
inline QString TooLargeText() {
    return QStringLiteral("データーファイル(pelnova210.dat)の件数が多すぎるため読み込めません\r\n"
                          "ＰＥＬＮＯＶＡVer2.10の電話帳に入る件数は32767件までです");
}
inline QString FailureTitle() {
    return QStringLiteral("読み込みエラー");
}
inline QString SavedText() {
    return QStringLiteral("内容を更新しました");
}
inline QString SaveTitle() {
    return QStringLiteral("保存の確認");
}
inline QString SaveOnExitText() {
    return QStringLiteral("ＰＥＬＮＯＶＡの内容が変更されています保存してから終了しますか");
}
inline QString SaveFailedText() {
    return QStringLiteral(
        "データーファイル(pelnova210.dat)を保存できませんでした\r\n"
        "変更した内容はまだ保存されていません（フォルダーの書き込み権限や空き容量を確認してください）");
}
// The file itself is marked read-only.
inline QString SaveReadOnlyText() {
    return QStringLiteral(
        "データーファイル(pelnova210.dat)を保存できませんでした\r\n"
        "変更した内容はまだ保存されていません（ファイルが読み取り専用になっていないか確認してください）");
}
// Yes, the default, keeps the other program's file; No overwrites it.
inline QString ChangedOnDiskText() {
    return QStringLiteral(
        "データーファイル(pelnova210.dat)は、このＰＥＬＮＯＶＡが読み込んだ後（または保存した後）に"
        "ほかのプログラムによって書き換えられています\r\n"
        "はい：書き換えられたファイルをそのまま残し、保存しません（この画面の変更は保存されないまま"
        "残ります）\r\n"
        "いいえ：ファイルを上書きして、この画面の内容を保存します（ほかのプログラムによる変更は失われ"
        "ます）");
}
// Something that cannot be read is in the book's place (too large, or not to be read). Yes, the
// default, keeps it; No overwrites it.
inline QString UnreadableOnDiskText() {
    return QStringLiteral(
        "データーファイル(pelnova210.dat)を読み込めませんでした（ほかのプログラムによって置き換えられた"
        "か、大きすぎるか、読み取りが許されていないファイルです）\r\n"
        "はい：ファイルをそのまま残し、保存しません（この画面の変更は保存されないまま残ります）\r\n"
        "いいえ：ファイルを上書きして、この画面の内容を保存します（今あるファイルの内容は失われます）");
}
inline QString SaveFailedTitle() {
    return QStringLiteral("保存エラー");
}

} // namespace MainTexts
