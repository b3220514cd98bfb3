/*
 * Tests the analytics sender against a local HTTP sink that records every request. Each test
 * starts from a fresh GlobalConfig and a fresh GASender whose collect address points at the sink,
 * so one test's hits never reach another. Screen views are posted at once. Events wait in a queue
 * until onTimer() or the sender's own timer flushes them. The tests check the form fields of each
 * hit, the batching, delivery from several threads, and that nothing leaves when analytics are off
 * or no address is set.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <QtTest>

#include "core/gasender.h"
#include "core/globalconfig.h"
#include "httpsink.h"
#include "sandbox.h"
#include "suites.h"

namespace {

// Returns the field names in their order in the body, so a test can check both which fields are
// present and their order.
QStringList names(const QList<QPair<QString, QString>>& fields)
{
    QStringList out;
    for (const auto& f : fields)
        out << f.first;
    return out;
}

// Returns the value of the first field with this name. A missing field and an empty one both give
// an empty QString, so tests that care about absence check names() instead.
QString field(const QList<QPair<QString, QString>>& fields, const QString& name)
{
    for (const auto& f : fields) {
        if (f.first == name)
            return f.second;
    }
    return QString();
}

}  // namespace

class TestGASender : public QObject {
    Q_OBJECT
private:
    // Both objects are created in init() and deleted in cleanup(), once for each test function.
    Sandbox* box_ = nullptr;
    HttpSink* sink_ = nullptr;

private slots:
    // The order matters: the config is set up before the sender, because hits read the client id
    // and the analytics flag from GlobalConfig.
    void init()
    {
        box_ = new Sandbox();
        // With the variable unset, the sender falls back to its built-in default address, as
        // defaultAddressIsTheServiceSink shows.
        box_->unsetEnv("TROVANTI_ANALYTICS_URL");
        GlobalConfig::cleanUp();
        GlobalConfig::instance()->init();
        sink_ = new HttpSink();
        QVERIFY(sink_->listening());
        // Dropping the singleton makes the next instance() build a new sender, with an empty queue
        // and the environment read again.
        GASender::cleanUp();
        GASender::instance()->setCollectUrl(QUrl(sink_->url("/collect")));
    }

    void cleanup()
    {
        // The sender goes first, so no queued hit can be sent to a sink that is already deleted.
        GASender::cleanUp();
        delete sink_;
        GlobalConfig::cleanUp();
        delete box_;
    }

    void defaultAddressIsTheServiceSink()
    {
        // The collect address is fixed when the instance is built, so each variant needs a
        // cleanUp() before instance().
        GASender::cleanUp();
        QCOMPARE(GASender::instance()->collectUrl(), QUrl("http://127.0.0.1:8470/analytics/collect"));
        GASender::cleanUp();
        // A variable that is set but empty gives no address at all, not the default one.
        qputenv("TROVANTI_ANALYTICS_URL", "");
        QVERIFY(GASender::instance()->collectUrl().isEmpty());
    }

    void screenViewIsPostedAtOnce()
    {
        // No onTimer() call is made: a screen view does not wait in the batch queue.
        GASender::instance()->sendPage("main");
        QTRY_COMPARE_WITH_TIMEOUT(sink_->requests().size(), 1, 5000);
        const HttpSink::Request& request = sink_->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/collect"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const auto fields = formFields(request.body);
        // The field order is part of what is checked: the page name goes in "cd", before "an".
        QCOMPARE(names(fields), (QStringList{"v", "tid", "cid", "t", "av", "cd", "an"}));
        QCOMPARE(field(fields, "v"), QString("1"));
        QVERIFY(QRegularExpression("^[A-Z]{2}-\\d{8}-\\d{2}$").match(field(fields, "tid")).hasMatch());
        QCOMPARE(field(fields, "cid"), GlobalConfig::instance()->getUUID());
        QCOMPARE(field(fields, "t"), QString("screenview"));
        QCOMPARE(field(fields, "av"), QString("3.6.19.1"));
        QCOMPARE(field(fields, "cd"), QString("main"));
        QCOMPARE(field(fields, "an"), QString("Trovanti(Linux)"));
    }

    // Two events are queued. Only an explicit onTimer() sends them, each as its own request.
    void eventsWaitForTheBatch()
    {
        GASender* sender = GASender::instance();
        sender->sendEvent("transfer", "send", "files & more = 100% + 1", "5");
        sender->sendEvent("transfer", "receive", "", "");
        // The 200 ms wait gives any early send a chance to show up, so a count of zero means the
        // events really were held.
        QTest::qWait(200);
        QCOMPARE(sink_->requests().size(), 0);
        QCOMPARE(sender->pendingCount(), 2);

        sender->onTimer();
        QCOMPARE(sender->pendingCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sink_->requests().size(), 2, 5000);
        QList<QList<QPair<QString, QString>>> hits;
        for (const auto& request : sink_->requests())
            hits << formFields(request.body);
        // Requests may arrive in any order. Sorting by "ea" in descending order puts "send" before
        // "receive", which makes hits[0] the first event.
        std::sort(hits.begin(), hits.end(),
                  [](const auto& a, const auto& b) { return field(a, "ea") > field(b, "ea"); });
        QCOMPARE(names(hits[0]), (QStringList{"v", "tid", "cid", "t", "av", "ec", "ea", "el", "ev", "an"}));
        QCOMPARE(field(hits[0], "t"), QString("event"));
        QCOMPARE(field(hits[0], "ec"), QString("transfer"));
        QCOMPARE(field(hits[0], "ea"), QString("send"));
        // The label contains &, =, % and +, and it comes back unchanged through the form encoding.
        QCOMPARE(field(hits[0], "el"), QString("files & more = 100% + 1"));
        QCOMPARE(field(hits[0], "ev"), QString("5"));
        // An empty value is left out.
        QCOMPARE(names(hits[1]), (QStringList{"v", "tid", "cid", "t", "av", "ec", "ea", "el", "an"}));
    }

    // A 100 ms interval lets the sender's own timer do the flush, so this test never calls
    // onTimer().
    void timerSendsTheQueue()
    {
        GASender* sender = GASender::instance();
        sender->setInterval(100);
        sender->sendEvent("app", "start", "", "1");
        QTRY_COMPARE_WITH_TIMEOUT(sink_->requests().size(), 1, 5000);
        QCOMPARE(field(formFields(sink_->requests().first().body), "ea"), QString("start"));
        QCOMPARE(sender->pendingCount(), 0);
    }

    // Four threads send 25 events each, 100 in all. Every one carries a unique "thread/index" pair
    // in ea/el.
    void eventsFromManyThreadsAreAllSent()
    {
        GASender* sender = GASender::instance();
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([sender, t, &finished] {
                for (int i = 0; i < 25; ++i) {
                    sender->sendEvent("thread", QString::number(t), QString::number(i), QString::number(i));
                    std::this_thread::yield();
                }
                ++finished;
            });
        }
        // The GUI thread empties the queue while the others fill it; nothing may get lost.
        while (finished.load() < 4) {
            // onTimer() runs on the GUI thread while the workers are still adding events.
            // processEvents() lets the network replies progress between these calls.
            sender->onTimer();
            QCoreApplication::processEvents();
        }
        for (auto& thread : threads)
            thread.join();
        // A last flush after join() sends whatever was queued after the final onTimer() inside the
        // loop.
        sender->onTimer();
        QTRY_COMPARE_WITH_TIMEOUT(sink_->requests().size(), 100, 20000);
        QSet<QString> seen;
        for (const auto& request : sink_->requests()) {
            const auto fields = formFields(request.body);
            // If any hit were lost or sent twice, the set of distinct ea/el pairs would fall short
            // of 100.
            seen.insert(field(fields, "ea") + "/" + field(fields, "el"));
        }
        QCOMPARE(seen.size(), 100);
    }

    // Switching analytics off also drops an event that was queued while they were still on. After
    // they are switched back on, new hits are sent again.
    void nothingIsSentWhenSwitchedOff()
    {
        GASender* sender = GASender::instance();
        QVERIFY(GlobalConfig::instance()->getUsageAnalyticsFlag());  // on by default
        sender->sendEvent("queued", "before", "", "");
        GlobalConfig::instance()->setUsageAnalyticsFlag(false);
        sender->sendPage("main");
        sender->sendEvent("a", "b", "c", "1");
        // Even with analytics off, the flush empties the queue. Nothing is sent, and no hit waits
        // to go out later.
        sender->onTimer();
        QCOMPARE(sender->pendingCount(), 0);
        // The sink counts connections and not just requests, so this also shows that no socket was
        // opened.
        QTest::qWait(500);
        QCOMPARE(sink_->connections(), 0);
        // On again: new hits go out.
        GlobalConfig::instance()->setUsageAnalyticsFlag(true);
        sender->sendPage("again");
        QTRY_COMPARE_WITH_TIMEOUT(sink_->requests().size(), 1, 5000);
        QCOMPARE(field(formFields(sink_->requests().first().body), "cd"), QString("again"));
    }

    void nothingIsSentWithoutAnAddress()
    {
        GASender* sender = GASender::instance();
        // An empty address disables sending in the same way: hits are dropped from the queue and
        // no connection is made.
        sender->setCollectUrl(QUrl());
        sender->sendPage("main");
        sender->sendEvent("a", "b", "c", "1");
        sender->onTimer();
        QCOMPARE(sender->pendingCount(), 0);
        QTest::qWait(500);
        QCOMPARE(sink_->connections(), 0);
        QCOMPARE(sink_->requests().size(), 0);
    }
};

// Runs every test slot of TestGASender with the given command-line arguments and returns QTest's
// result code.
int runGASenderTests(int argc, char** argv)
{
    TestGASender test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_gasender.moc"
