// What --send answers: its exit codes as one table that the README's table and every code the
// program returns agree with, and the intake's shut gates with their refusals, codes and texts.

#include "app/launch/SendOutcomes.h"
#include "link/LinkStatus.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <set>

using namespace korva;

Q_DECLARE_METATYPE(IntakeGate)

class SendOutcomesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCodeTheProgramReturnsIsInTheTable();
    void readmeTableIsTheTable();
    void everyShutGateHasItsOwnRow_data();
    void everyShutGateHasItsOwnRow();
    void openGateRefusesNothing();
};

void SendOutcomesTest::everyCodeTheProgramReturnsIsInTheTable() {
    std::set<int> returned = {SendSent,          SendNotReached, SendUsage,       SendRefused,
                              SendNotConnected,  SendMachining,  SendAnotherSend, SendFetchingTools,
                              SendNoDisplay,     SendClosed,     SendStopped};
    for (int result = TransferNoResponse; result <= TransferLastResult; ++result)
        returned.insert(SendTransferFailedBase + result);

    std::set<int> listed;
    int previous = -1;
    for (const SendOutcome& outcome : SendOutcomeTable()) {
        QVERIFY2(outcome.code > previous, qPrintable(QString::number(outcome.code))); // in order, once
        previous = outcome.code;
        QVERIFY(*outcome.summary && *outcome.help);
        listed.insert(outcome.code);
    }
    QCOMPARE(listed, returned);
}

void SendOutcomesTest::readmeTableIsTheTable() {
    // The README's table under "Exit codes of `--send`": one "| code | summary |" row per row of the
    // table, in its order, with the table's summary word for word.
    QFile readme(QStringLiteral(KORVA_SOURCE_DIR "/README.md"));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    const auto heading = std::find_if(lines.begin(), lines.end(),
                                      [](const QString& l) { return l.startsWith(QStringLiteral("Exit codes of `--send`")); });
    QVERIFY(heading != lines.end());

    static const QRegularExpression row(QStringLiteral("^\\| (\\d+) \\| (.*) \\|$"));
    QList<QPair<int, QString>> readmeRows;
    auto line = heading + 1;
    while (line != lines.end() && !line->startsWith(u'|'))
        ++line; // the blank line before the table
    for (; line != lines.end() && line->startsWith(u'|'); ++line) {
        const QRegularExpressionMatch m = row.match(*line);
        if (m.hasMatch())
            readmeRows.append({m.captured(1).toInt(), m.captured(2)});
        else
            QVERIFY2(line->startsWith(QStringLiteral("| Code |")) || line->startsWith(QStringLiteral("|---")),
                     qPrintable(*line));
    }

    QList<QPair<int, QString>> tableRows;
    for (const SendOutcome& outcome : SendOutcomeTable())
        tableRows.append({outcome.code, QString::fromUtf8(outcome.summary)});
    QCOMPARE(readmeRows, tableRows);
}

void SendOutcomesTest::everyShutGateHasItsOwnRow_data() {
    QTest::addColumn<IntakeGate>("gate");
    QTest::newRow("not connected") << IntakeGate::NotConnected;
    QTest::newRow("machining") << IntakeGate::Machining;
    QTest::newRow("fetching tools") << IntakeGate::FetchingTools;
    QTest::newRow("sending") << IntakeGate::Sending;
}

void SendOutcomesTest::everyShutGateHasItsOwnRow() {
    QFETCH(IntakeGate, gate);
    const auto rows = GateOutcomeTable();
    const qsizetype own = std::count_if(rows.begin(), rows.end(), [&](const GateOutcome& r) { return r.gate == gate; });
    QCOMPARE(own, 1);
    const GateOutcome& row = OutcomeOfGate(gate);
    QCOMPARE(row.gate, gate);
    // No two gates end a wait with the same code: a script can tell them apart.
    QCOMPARE(std::count_if(rows.begin(), rows.end(), [&](const GateOutcome& r) { return r.code == row.code; }), 1);

    // The three texts are the row's, each naming what they should.
    const QString refusal = HandOverRefusalMessage(gate, QStringLiteral("part.nc"));
    QCOMPARE(refusal, QStringLiteral("\"part.nc\" not taken:\n") + QString::fromUtf8(row.refusal));
    QCOMPARE(HandOverText::WaitEnded(gate, 1), QString::fromUtf8(row.waitEnded) + QStringLiteral(" 1 second"));
    QCOMPARE(HandOverText::WaitEndedMessage(QStringLiteral("part.nc"), gate, 60),
             QStringLiteral("\"part.nc\" was not sent:\n") + QString::fromUtf8(row.waitedReason) +
                 QStringLiteral(" after 60 seconds"));
}

void SendOutcomesTest::openGateRefusesNothing() {
    QCOMPARE(HandOverRefusalMessage(IntakeGate::Open, QStringLiteral("part.nc")), QString());
    // A wait that ends with the gate open ended because the program was not ready.
    QCOMPARE(OutcomeOfGate(IntakeGate::Open).code, SendNotConnected);
}

QTEST_GUILESS_MAIN(SendOutcomesTest)
#include "tst_send_outcomes.moc"
