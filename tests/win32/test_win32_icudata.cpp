// The Windows programs carry only part of ICU's data: what they use must be in it.
#include <QTest>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/ucnv.h>

class TestWin32IcuData : public QObject {
    Q_OBJECT
private slots:
    void codePage932();
    void japaneseCollation();
    void phraseLineBreaks();
};

void TestWin32IcuData::codePage932() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-932", &status);
    QVERIFY2(U_SUCCESS(status), u_errorName(status));
    const char bytes[] = "\x93\x64\x98\x62"; // 電話
    UChar text[4];
    const int32_t n = ucnv_toUChars(converter, text, 4, bytes, 4, &status);
    ucnv_close(converter);
    QVERIFY2(U_SUCCESS(status), u_errorName(status));
    QCOMPARE(QString::fromUtf16(text, n), QStringLiteral("電話"));
}

void TestWin32IcuData::japaneseCollation() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ja"), status));
    QVERIFY2(U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING, u_errorName(status));
    QCOMPARE(collator->compare(u"あ", u"か", status), UCOL_LESS);
}

// Japanese line breaking by phrases keeps words whole (no break inside 天気), where plain
// Japanese line breaking may break between any two ideographs.
void TestWin32IcuData::phraseLineBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
    QVERIFY2(U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING, u_errorName(status));
    const icu::UnicodeString text(u"今日は良い天気です");
    breaks->setText(text);
    QList<int> at;
    for (int32_t p = breaks->first(); p != icu::BreakIterator::DONE; p = breaks->next()) {
        at.append(p);
    }
    QVERIFY2(!at.contains(6), qPrintable(QStringLiteral("breaks at %1").arg(QString::number(at.size()))));
    QVERIFY(at.size() < text.length());
}

QTEST_MAIN(TestWin32IcuData)
#include "test_win32_icudata.moc"
