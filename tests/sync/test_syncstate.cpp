// The sync's state file: what a sync writes, the next one reads, at the bounds too.
#include "sync/SyncState.h"

#include <QTest>

namespace {

// A text of exactly bytes UTF-8 bytes, of the characters JSON writes longest (escaped quotes).
QString Longest(qsizetype bytes, QChar fill = u'"') {
    return QString(bytes, fill);
}

SyncState StateAtTheBounds(int cards) {
    SyncState s;
    s.bookPath = QStringLiteral("/home/taro/pelnova210.dat");
    s.bookDigest = QByteArray(32, '\x5a');
    s.account = {QStringLiteral("https://dav.example.jp/"), QStringLiteral("taro"), QStringLiteral("連絡先"),
                 QStringLiteral("https://dav.example.jp/taro/contacts/"), QByteArray(95, 'A')};
    s.syncToken = Longest(longestSyncToken).toUtf8();
    s.fullListing = QDateTime(QDate(2027, 1, 5), QTime(4, 0, 0, 250), Qt::UTC);
    for (int i = 0; i < cards; ++i) {
        const QString number = QString::number(i);
        QString href = Longest(longestHref);
        href.replace(0, number.size(), number);
        s.cards.push_back({href,
                           Longest(longestUid),
                           Longest(longestEtag).toUtf8(),
                           {{QStringLiteral("佐藤"), QStringLiteral("ｻﾄｳ"), QStringLiteral("090-1111-2222")}},
                           {},
                           false});
    }
    return s;
}

} // namespace

class TestSyncState : public QObject {
    Q_OBJECT
private slots:
    // The most cards at the longest, twice (the pending state beside): within the file's bound,
    // and read back as written.
    void largestStateReadsBack() {
        const SyncState s = StateAtTheBounds(mostCards);
        const QByteArray bytes = StateFileBytes({s, s});
        QVERIFY2(bytes.size() < largestStateFile, qPrintable(QString::number(bytes.size())));
        const std::optional<StateFile> read = ReadStateFile(bytes);
        QVERIFY(read && read->pending);
        QCOMPARE(read->state, s);
        QCOMPARE(*read->pending, s);
    }

    // Past a bound a value is not kept: the token, ETag and UID are written empty, a card of a
    // longer href is left out; what was written reads back.
    void pastTheBounds_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("token") << "token";
        QTest::newRow("ETag") << "etag";
        QTest::newRow("UID") << "uid";
        QTest::newRow("href") << "href";
    }
    void pastTheBounds() {
        QFETCH(QString, what);
        SyncState s = StateAtTheBounds(2);
        SyncState expected = s;
        SyncedCard& card = s.cards[0];
        if (what == u"token") {
            s.syncToken += 't';
            expected.syncToken.clear();
        } else if (what == u"etag") {
            card.etag += 'e';
            expected.cards[0].etag.clear();
        } else if (what == u"uid") {
            card.uid += u'u';
            expected.cards[0].uid.clear();
        } else {
            card.href += u'h';
            expected.cards.erase(expected.cards.begin());
        }
        const std::optional<StateFile> read = ReadStateFile(StateFileBytes({s, std::nullopt}));
        QVERIFY(read);
        QCOMPARE(read->state, expected);
    }

    // A full listing once a day, whatever the token: none on record, a day old, or a clock that
    // went back.
    void listingToken_data() {
        QTest::addColumn<qint64>("ago"); // seconds; -1: none on record
        QTest::addColumn<bool>("token");
        QTest::newRow("none on record") << qint64(-1) << false;
        QTest::newRow("an hour ago") << qint64(3600) << true;
        QTest::newRow("just under a day") << fullListingSeconds - 1 << true;
        QTest::newRow("a day ago") << fullListingSeconds << false;
        QTest::newRow("in the future") << qint64(-3600) << false;
    }
    void listingToken() {
        QFETCH(qint64, ago);
        QFETCH(bool, token);
        const QDateTime now(QDate(2027, 1, 5), QTime(4, 0), Qt::UTC);
        SyncState s;
        s.syncToken = "http://radicale.org/ns/sync/8f4a";
        if (ago != -1) {
            s.fullListing = now.addSecs(-ago);
        }
        QCOMPARE(ListingToken(s, now), token ? s.syncToken : QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestSyncState)
#include "test_syncstate.moc"
