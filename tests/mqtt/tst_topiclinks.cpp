// Topics as link sources, against a broker of the test's own with users and an
// ACL: the link text, a retained value at start, a JSON pointer, a live
// publish, a refused topic and a wrong password with clear reasons, and a
// broker that restarts (the value stays, marked stale, and comes back live);
// each over mqtt:// and over mqtts://. A broker whose certificate is not
// trusted is refused, and says why.

#include "brokerrig.h"
#include "topiclink.h"
#include "topiclinks.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The broker's tests run once over each scheme.
void schemes()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("mqtt") << false;
    QTest::newRow("mqtts") << true;
}

class tst_TopicLinks final : public QObject {
    Q_OBJECT
    std::unique_ptr<BrokerRig> m_broker;
    QTemporaryDir m_dir;
    bool m_tls = false;

    QString link(const QString& user, const QString& rest) const { return m_broker->url(user, m_tls) + u'/' + rest; }
    links::FeedReading read(const QString& user, const QString& rest) { return links::readTopicLink(link(user, rest)); }

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected"); // key|topic|pointer, or "!" and a piece of the error
        QTest::newRow("plain") << u"mqtt://bus/site/temp"_s << u"mqtt://bus:1883|site/temp|-"_s;
        QTest::newRow("user, port, pointer")
            << u"mqtt://ops@bus.local:2883/a/b!/now/t"_s << u"mqtt://ops@bus.local:2883|a/b|/now/t"_s;
        QTest::newRow("tls default port") << u"MQTTS://bus/a"_s << u"mqtts://bus:8883|a|-"_s;
        QTest::newRow("ipv6") << u"mqtt://[::1]:1884/a!"_s << u"mqtt://[::1]:1884|a|"_s;
        QTest::newRow("password refused") << u"mqtt://ops:secret@bus/a"_s << u"!a password does not belong"_s;
        QTest::newRow("wildcard") << u"mqtt://bus/site/+/temp"_s << u"!wildcards"_s;
        QTest::newRow("no topic") << u"mqtt://bus/"_s << u"!no topic"_s;
        QTest::newRow("bad port") << u"mqtt://bus:0/a"_s << u"!bad port"_s;
        QTest::newRow("not mqtt") << u"http://bus/a"_s << u"!not an mqtt"_s;
    }
    void parse()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        const mqtt::ParsedTopicLink parsed = mqtt::parseTopicLink(source);
        if (expected.startsWith(u'!')) {
            QVERIFY(!parsed.link);
            QVERIFY2(parsed.error.contains(expected.mid(1)), qPrintable(parsed.error));
            return;
        }
        QVERIFY2(parsed.link, qPrintable(parsed.error));
        const mqtt::TopicLink& l = *parsed.link;
        QCOMPARE(u"%1|%2|%3"_s.arg(l.broker.key(), l.topic, l.hasPointer ? l.pointer : u"-"_s), expected);
    }

    void valuesFromTheBroker_data() { schemes(); }
    void refusalsSayWhy_data() { schemes(); }
    void brokerRestartKeepsTheValue_data() { schemes(); }

    void init()
    {
        if (QString(QTest::currentTestFunction()) == u"parse"_s)
            return;
        m_tls = QTest::currentDataTag() != "mqtt"_L1; // the mqtts rows, and the tests without rows
        m_broker = std::make_unique<BrokerRig>();
        m_broker->addUser(u"reader"_s, u"pass-r"_s);
        m_broker->addUser(u"feeder"_s, u"pass-f"_s);
        m_broker->setAcl(u"user reader\ntopic read site/#\nuser feeder\ntopic write site/#\n"_s);
        QVERIFY2(m_broker->makeCertificates() && m_broker->start(), qPrintable(m_broker->error()));
        // Passwords come from the credentials file, never from the link.
        QFile creds(m_dir.filePath(u"creds"_s));
        QVERIFY(creds.open(QIODevice::WriteOnly));
        creds.write(
            u"# test\n127.0.0.1:%1 reader pass-r\n127.0.0.1 intruder wrong\n"_s.arg(m_broker->port(m_tls)).toUtf8());
        creds.close();
        qputenv("QMDVARS_MQTT_CREDENTIALS", creds.fileName().toUtf8());
        qputenv("QMDVARS_MQTT_CAFILE", m_broker->caFile().toUtf8());
    }
    void cleanup() { m_broker.reset(); }

    void valuesFromTheBroker()
    {
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/temp"_s, "21.5", true));
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/now"_s, R"({"w":{"t":3.50,"s":"sunny"}})", true));
        QCOMPARE(read(u"reader"_s, u"site/temp"_s).value, u"21.5"_s); // retained: there at the first read
        QCOMPARE(read(u"reader"_s, u"site/now!/w/t"_s).value, u"3.5"_s);
        const links::FeedReading missing = read(u"reader"_s, u"site/now!/w/x"_s);
        QVERIFY2(missing.value.isEmpty() && missing.error.contains(u"site/now"_s), qPrintable(missing.error));
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/temp"_s, "22"));
        QTRY_COMPARE(read(u"reader"_s, u"site/temp"_s).value, u"22"_s);
        const links::FeedReading nothing = read(u"reader"_s, u"site/empty"_s);
        QVERIFY2(nothing.error.contains(u"no message on site/empty"_s), qPrintable(nothing.error));
    }

    void refusalsSayWhy()
    {
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/temp"_s, "5", true));
        const links::FeedReading forbidden = read(u"reader"_s, u"secret/temp"_s);
        QVERIFY2(forbidden.value.isEmpty() && forbidden.error.contains(u"access control does not let reader read it"_s),
                 qPrintable(forbidden.error));
        const links::FeedReading intruder = read(u"intruder"_s, u"site/temp"_s);
        QVERIFY2(intruder.value.isEmpty() && intruder.error.contains(u"refused the connection"_s),
                 qPrintable(intruder.error));
        QVERIFY(!intruder.stale);
    }

    void brokerRestartKeepsTheValue()
    {
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/temp"_s, "7", true));
        QCOMPARE(read(u"reader"_s, u"site/temp"_s).value, u"7"_s);
        m_broker->stop();
        QTRY_VERIFY(read(u"reader"_s, u"site/temp"_s).stale);
        const links::FeedReading down = read(u"reader"_s, u"site/temp"_s);
        QCOMPARE(down.value, u"7"_s);
        QVERIFY2(down.error.contains(u"unreachable"_s), qPrintable(down.error));
        QVERIFY2(m_broker->start(), qPrintable(m_broker->error()));
        QTRY_VERIFY_WITH_TIMEOUT(read(u"reader"_s, u"site/temp"_s).error.isEmpty(), 15000);
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/temp"_s, "8"));
        QTRY_COMPARE(read(u"reader"_s, u"site/temp"_s).value, u"8"_s);
    }

    void untrustedCertificate()
    {
        QVERIFY(m_broker->publish(u"feeder"_s, u"site/temp"_s, "9", true));
        QCOMPARE(read(u"reader"_s, u"site/temp"_s).value, u"9"_s);
        // Back with a certificate of an authority the client was not told to trust.
        const QString trusted = m_broker->caFile();
        m_broker->stop();
        QVERIFY2(m_broker->makeCertificates() && m_broker->start(), qPrintable(m_broker->error()));
        QTRY_VERIFY_WITH_TIMEOUT(read(u"reader"_s, u"site/temp"_s).error.contains(u"certificate"_s), 15000);
        const links::FeedReading refused = read(u"reader"_s, u"site/temp"_s);
        QVERIFY(refused.stale);
        QCOMPARE(refused.value, u"9"_s);
        QVERIFY2(refused.error.contains(
                     u"the broker's certificate is not trusted by %1 (certificate verify failed"_s.arg(trusted)),
                 qPrintable(refused.error));
    }
};

QTEST_GUILESS_MAIN(tst_TopicLinks)
#include "tst_topiclinks.moc"
