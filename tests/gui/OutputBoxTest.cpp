#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "gui/OutputBox.h"

using namespace sorvain;

class OutputBoxTest : public QObject {
    Q_OBJECT

  private slots:
    // Setting the whole text again at every row stalls a long run; the box only ever adds at
    // its end, in one piece per burst of rows.
    void appendsInBatchesAndNeverSetsTheTextAgain() {
        OutputBox box(nullptr);
        QSignalSpy changes(box.document(), &QTextDocument::contentsChange);
        QByteArray expected;
        constexpr int kBursts = 20, kRowsPerBurst = 250;
        for (int burst = 0; burst < kBursts; ++burst) {
            for (int row = 0; row < kRowsPerBurst; ++row) {
                const QByteArray line =
                    "row " + QByteArray::number(burst * kRowsPerBurst + row) + " 12 34 56\r\n";
                box.Append(line);
                expected += line;
            }
            const int before = static_cast<int>(changes.count());
            QTRY_VERIFY(changes.count() > before);
        }
        QCOMPARE(changes.count(), kBursts);
        for (const QList<QVariant>& change : changes)
            QCOMPARE(change.at(1).toInt(), 0);  // characters removed
        QCOMPARE(box.Text(), expected);
        QCOMPARE(box.toPlainText(), QString::fromLatin1(expected).remove('\r'));
        QVERIFY(box.toPlainText().startsWith("row 0 12 34 56\nrow 1 "));
    }

    void keepsTheEndInView() {
        OutputBox box(nullptr);
        box.resize(300, 200);
        box.show();
        for (int row = 0; row < 500; ++row)
            box.Append("line " + QByteArray::number(row) + "\r\n");
        QTRY_VERIFY(box.verticalScrollBar()->maximum() > 0);
        QCOMPARE(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    }

    // Scrolled up, the view stays where the user put it; back at the end, it follows again.
    void followsOnlyWhileAtTheEnd() {
        OutputBox box(nullptr);
        box.resize(300, 200);
        box.show();
        QScrollBar* bar = box.verticalScrollBar();
        const auto addLines = [&box](int first) {
            for (int row = first; row < first + 200; ++row)
                box.Append("line " + QByteArray::number(row) + "\r\n");
        };
        addLines(0);
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(10);
        const int max = bar->maximum();
        addLines(200);
        QTRY_VERIFY(bar->maximum() > max);
        QCOMPARE(bar->value(), 10);

        bar->setValue(bar->maximum());
        const int max2 = bar->maximum();
        addLines(400);
        QTRY_VERIFY(bar->maximum() > max2);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // A row wider than the box brings the horizontal bar, which takes a line from the view after
    // the rows were added: the view still moves to the end, and goes on following.
    void followsPastTheRowThatBringsTheHorizontalBar() {
        OutputBox box(nullptr);
        box.resize(300, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QScrollBar* bar = box.verticalScrollBar();
        for (int row = 0; row < 60; ++row)
            box.Append("line " + QByteArray::number(row) + "\r\n");
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        QVERIFY(!box.horizontalScrollBar()->isVisible());
        box.Append(QByteArray(400, '7') + "\r\n");
        QTRY_VERIFY(box.horizontalScrollBar()->isVisible());
        QTRY_COMPARE(bar->value(), bar->maximum());
        for (int row = 60; row < 120; ++row)
            box.Append("line " + QByteArray::number(row) + "\r\n");
        QTRY_VERIFY(box.toPlainText().endsWith("line 119\n"));
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void clearDropsTextNotYetShown() {
        OutputBox box(nullptr);
        box.Append("first\r\n");
        QTRY_COMPARE(box.toPlainText(), QString("first\n"));
        box.Append("pending\r\n");
        box.Clear();
        box.Append("after\r\n");
        QTRY_COMPARE(box.toPlainText(), QString("after\n"));
        QCOMPARE(box.Text(), QByteArray("after\r\n"));
    }
};

QTEST_MAIN(OutputBoxTest)
#include "OutputBoxTest.moc"
