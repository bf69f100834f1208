// What the tool list reads to assistive tools, without a window.
#include "tools/ToolListTexts.h"

#include <QTest>

using namespace korva;

// Checks the text read out for one tool item against a table of tool numbers and raw name bytes,
// with no window shown.
class ToolListTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolItemText_data();
    void toolItemText();
};

void ToolListTextsTest::toolItemText_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << 7 << QByteArray("6 mm end mill") << "Tool 7: 6 mm end mill";
    // A name that is only a dash reads as no name, while a dash inside a longer name is kept.
    QTest::newRow("not fetched, or left unnamed") << 7 << QByteArray("-") << "Tool 7: no name";
    QTest::newRow("empty name") << 12 << QByteArray() << "Tool 12: no name";
    QTest::newRow("blank name") << 12 << QByteArray("   ") << "Tool 12: no name";
    QTest::newRow("a dash within a name is read") << 3 << QByteArray("- chamfer -") << "Tool 3: - chamfer -";
    // Spaces at either end are dropped, and inner runs of whitespace, line breaks included, become
    // one space.
    QTest::newRow("line break and runs of spaces read as one space")
        << 1 << QByteArray(" Drill\n8.5  mm ") << "Tool 1: Drill 8.5 mm";
    // The name bytes are decoded as UTF-8, so each two-byte sequence becomes a single letter.
    QTest::newRow("UTF-8 name") << 118 << QByteArray("Fr\xc3\xa4ser \xc3\x98 6") << QStringLiteral("Tool 118: Fräser Ø 6");
}

void ToolListTextsTest::toolItemText() {
    QFETCH(int, tool);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QCOMPARE(toollist::ToolItemText(tool, name), text);
}

// QTEST_MAIN creates a full application object, unlike the guiless main of the arithmetic test.
QTEST_MAIN(ToolListTextsTest)
#include "tst_tool_list_texts.moc"
