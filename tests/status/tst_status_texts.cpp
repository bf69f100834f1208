/*
 * Pins the exact strings StatusTexts builds for the status panel, and the alarm rule the tick
 * uses. IdentityText joins a K8 or K7 serial, the software name and CoreVersionText's two-decimal
 * version into three lines. JobTimeText and JobsText format signed integers, and AlarmText maps a
 * byte to an optional text. Table rows cover ordinary values and the edges: negatives, integer and
 * float limits, NaN, rounding ties, and a German locale, which must change no output.
 */
#include "link/AlarmRule.h"
#include "status/StatusTexts.h"

#include <QLocale>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace korva;

class TestStatusTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void identityBlockHasThreeLines_data();
    void identityBlockHasThreeLines();
    void coreVersionHasTwoDecimalsRoundedHalfToEven_data();
    void coreVersionHasTwoDecimalsRoundedHalfToEven();
    void jobTimeSplitsHoursMinutesSeconds_data();
    void jobTimeSplitsHoursMinutesSeconds();
    void jobsTextIsSignedDecimal_data();
    void jobsTextIsSignedDecimal();
    void alarmCodesMapToTheirTexts_data();
    void alarmCodesMapToTheirTexts();
    void alarmCodesOutsideTheTableHaveNoText();
    void textsIgnoreAGermanLocale();
};

// The prefix is K8- or K7- from IsK8 and the serial is printed signed, so -12 gives K7--12. An
// empty name leaves an empty middle line, and the name's bytes are read as UTF-8.
void TestStatusTexts::identityBlockHasThreeLines_data() {
    QTest::addColumn<bool>("isK8");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<float>("core");
    QTest::addColumn<QString>("expected");

    QTest::newRow("K8 mill") << true << 7000 << QByteArray("Mill 5-Axis") << 3.1f
                             << "Serial No: K8-7000\nMill 5-Axis\nCore Version: 3.10";
    QTest::newRow("K7 lathe") << false << 4321 << QByteArray("Lathe") << 2.5f
                              << "Serial No: K7-4321\nLathe\nCore Version: 2.50";
    QTest::newRow("negative serial") << false << -12 << QByteArray("Router") << 1.0f
                                     << "Serial No: K7--12\nRouter\nCore Version: 1.00";
    QTest::newRow("empty software name")
        << true << 5001 << QByteArray() << 0.125f << "Serial No: K8-5001\n\nCore Version: 0.12";
    QTest::newRow("utf-8 software name")
        << true << 8000 << QByteArray("Fr\xc3\xa4se") << 4.0f
        << QStringLiteral("Serial No: K8-8000\nFr\u00e4se\nCore Version: 4.00");
    // The largest int32 serial prints all ten digits with no grouping.
    QTest::newRow("largest serial") << true << std::numeric_limits<std::int32_t>::max()
                                    << QByteArray("Plasma") << 10.0f
                                    << "Serial No: K8-2147483647\nPlasma\nCore Version: 10.00";
}

void TestStatusTexts::identityBlockHasThreeLines() {
    QFETCH(bool, isK8);
    QFETCH(int, serial);
    QFETCH(QByteArray, software);
    QFETCH(float, core);
    QFETCH(QString, expected);

    DecodedStatus decoded;
    decoded.IsK8 = isK8;
    decoded.SerialNumber = serial;
    decoded.SoftwareName = software;
    decoded.CoreVersion = core;
    QCOMPARE(IdentityText(decoded), expected);
}

void TestStatusTexts::coreVersionHasTwoDecimalsRoundedHalfToEven_data() {
    QTest::addColumn<float>("core");
    QTest::addColumn<QString>("expected");

    // Exact ties in float32 go to the even neighbour.
    QTest::newRow("0.125 tie down") << 0.125f << "0.12";
    QTest::newRow("0.375 tie up") << 0.375f << "0.38";
    QTest::newRow("0.625 tie down") << 0.625f << "0.62";
    QTest::newRow("2.625 tie down") << 2.625f << "2.62";
    QTest::newRow("-0.375 tie") << -0.375f << "-0.38";
    // Values that look like ties in decimal are not ties in float32.
    QTest::newRow("12.345 is above the tie") << 12.345f << "12.35";
    QTest::newRow("1.005 is below the tie") << 1.005f << "1.00";
    QTest::newRow("0.995 carries into the units") << 0.995f << "1.00";
    QTest::newRow("3.1") << 3.1f << "3.10";
    QTest::newRow("zero") << 0.0f << "0.00";
    // A negative value that rounds to zero prints without a sign, and so does -0.0, while -0.375
    // keeps its minus.
    QTest::newRow("tiny negative rounds to zero") << -0.001f << "0.00";
    QTest::newRow("negative zero") << -0.0f << "0.00";
    // Large values print in full with no exponent; the largest float prints as its exact integer
    // value followed by .00.
    QTest::newRow("large") << 1.0e10f << "10000000000.00";
    QTest::newRow("largest float") << std::numeric_limits<float>::max()
                                   << "340282346638528859811704183484516925440.00";
    // NaN and infinity print as nan and -inf, with no decimals.
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << "nan";
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << "-inf";
}

void TestStatusTexts::coreVersionHasTwoDecimalsRoundedHalfToEven() {
    QFETCH(float, core);
    QFETCH(QString, expected);
    QCOMPARE(CoreVersionText(core), expected);
}

// Hours, minutes and seconds are joined by colons with no zero padding, and hours do not wrap at
// 24, so 90061 seconds gives 25:1:1.
void TestStatusTexts::jobTimeSplitsHoursMinutesSeconds_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << 0 << "Job Time: 0:0:0";
    QTest::newRow("59") << 59 << "Job Time: 0:0:59";
    QTest::newRow("60") << 60 << "Job Time: 0:1:0";
    QTest::newRow("3599") << 3599 << "Job Time: 0:59:59";
    QTest::newRow("3600") << 3600 << "Job Time: 1:0:0";
    QTest::newRow("3909") << 3909 << "Job Time: 1:5:9";
    QTest::newRow("86399") << 86399 << "Job Time: 23:59:59";
    QTest::newRow("a day, an hour, a minute and a second") << 90061 << "Job Time: 25:1:1";
    // 2147483647 = 596523 × 3600 + 847 and 847 = 14 × 60 + 7, hence 596523:14:7.
    QTest::newRow("int32 max") << 2147483647 << "Job Time: 596523:14:7";

    // Negative t, by hand with H = floor(t/3600), M = floor(t/60 - trunc(t/3600)*60), S = t rem 60:
    //   -1:    H = floor(-0.00028) = -1; M = floor(-0.01667 - 0) = -1;          S = -1
    //   -59:   H = -1;                   M = floor(-0.98333) = -1;              S = -59
    //   -60:   H = -1;                   M = floor(-1.0) = -1;                  S = 0
    //   -61:   H = -1;                   M = floor(-1.01667) = -2;              S = -1
    //   -3599: H = floor(-0.99972) = -1; M = floor(-59.98333 - 0) = -60;       S = -59
    //   -3600: H = -1;                   M = floor(-60 - (-1*60)) = 0;          S = 0
    //   -3661: H = floor(-1.01694) = -2; M = floor(-61.01667 + 60) = -2;        S = -1
    //   -7200: H = -2;                   M = floor(-120 + 120) = 0;             S = 0
    //   int32 min -2147483648: H = floor(-596523.236) = -596524;
    //          M = floor(-35791394.133 + 596523*60) = floor(-14.133) = -15;     S = -8
    QTest::newRow("-1") << -1 << "Job Time: -1:-1:-1";
    QTest::newRow("-59") << -59 << "Job Time: -1:-1:-59";
    QTest::newRow("-60") << -60 << "Job Time: -1:-1:0";
    QTest::newRow("-61") << -61 << "Job Time: -1:-2:-1";
    QTest::newRow("-3599") << -3599 << "Job Time: -1:-60:-59";
    QTest::newRow("-3600") << -3600 << "Job Time: -1:0:0";
    QTest::newRow("-3661") << -3661 << "Job Time: -2:-2:-1";
    QTest::newRow("-7200") << -7200 << "Job Time: -2:0:0";
    QTest::newRow("int32 min") << std::numeric_limits<std::int32_t>::min() << "Job Time: -596524:-15:-8";
}

void TestStatusTexts::jobTimeSplitsHoursMinutesSeconds() {
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(JobTimeText(seconds), expected);
}

// The count prints as a signed decimal, the int32 minimum in full.
void TestStatusTexts::jobsTextIsSignedDecimal_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "Jobs: 0";
    QTest::newRow("12") << 12 << "Jobs: 12";
    QTest::newRow("-3") << -3 << "Jobs: -3";
    QTest::newRow("int32 min") << std::numeric_limits<std::int32_t>::min() << "Jobs: -2147483648";
}

void TestStatusTexts::jobsTextIsSignedDecimal() {
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(JobsText(count), expected);
}

// Codes 6 and 13 to 19 are missing between the known ones; the hard limit texts and the later
// alarms break the line before ALARM.
void TestStatusTexts::alarmCodesMapToTheirTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "X MOTOR ALARM";
    QTest::newRow("1") << 1 << "Y MOTOR ALARM";
    QTest::newRow("2") << 2 << "Z MOTOR ALARM";
    QTest::newRow("3") << 3 << "A MOTOR ALARM";
    QTest::newRow("4") << 4 << "B MOTOR ALARM";
    QTest::newRow("5") << 5 << "SPINDLE ALARM";
    QTest::newRow("7") << 7 << "X HARD LIMIT\nALARM";
    QTest::newRow("8") << 8 << "Y HARD LIMIT\nALARM";
    QTest::newRow("9") << 9 << "Z HARD LIMIT\nALARM";
    QTest::newRow("10") << 10 << "A HARD LIMIT\nALARM";
    QTest::newRow("11") << 11 << "B HARD LIMIT\nALARM";
    QTest::newRow("12") << 12 << "SPINDLE COOLANT\nALARM";
    QTest::newRow("20") << 20 << "LUBRICANT LOW\nALARM";
    QTest::newRow("21") << 21 << "TORCH HIT\nALARM";
}

void TestStatusTexts::alarmCodesMapToTheirTexts() {
    QFETCH(int, code);
    QFETCH(QString, expected);
    // AlarmText takes a byte, so the int from the table is narrowed first; every row here must
    // yield a value.
    const std::optional<QString> text = AlarmText(static_cast<std::uint8_t>(code));
    QVERIFY(text.has_value());
    QCOMPARE(*text, expected);
}

// All 256 byte values are walked. Any code outside the 14 known ones must have no text, and
// IsKnownAlarm must be true for the 14 and false for the rest, 255 included.
void TestStatusTexts::alarmCodesOutsideTheTableHaveNoText() {
    const std::set<int> known{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 20, 21};
    for (int code = 0; code <= 255; ++code) {
        if (known.count(code) == 0)
            QVERIFY2(!AlarmText(static_cast<std::uint8_t>(code)).has_value(),
                     qPrintable(QString::number(code)));
        // The tick's rule of a known alarm (which ends it) names exactly the codes with a text.
        QVERIFY2(IsKnownAlarm(static_cast<std::uint8_t>(code)) == (known.count(code) == 1),
                 qPrintable(QString::number(code)));
    }
}

// Saves the Qt default and C locales, switches both to German, builds the texts and restores both
// before any QCOMPARE. A failing QCOMPARE returns from the function and would leave German behind
// for later tests.
void TestStatusTexts::textsIgnoreAGermanLocale() {
    const QLocale previousDefault;
    // The result of setlocale is copied into a std::string because a later setlocale call may
    // overwrite the buffer it points to.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The C locale is switched too where the system has it (not every build machine does).
    const bool cLocaleSwitched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    DecodedStatus decoded;
    decoded.IsK8 = true;
    decoded.SerialNumber = 1234567;
    decoded.SoftwareName = "Mill 5-Axis";
    decoded.CoreVersion = 3.1f;
    // A German locale would write 3.1 as 3,10 and could group 1234567 with dots; the expected
    // texts have neither, so the builders must not format by the locale.
    const QString identity = IdentityText(decoded);
    const QString jobTime = JobTimeText(3909);
    const QString jobs = JobsText(1234567);

    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previousDefault);

    QCOMPARE(identity, QStringLiteral("Serial No: K8-1234567\nMill 5-Axis\nCore Version: 3.10"));
    QCOMPARE(jobTime, QStringLiteral("Job Time: 1:5:9"));
    QCOMPARE(jobs, QStringLiteral("Jobs: 1234567"));
    // The test still passes without de_DE.UTF-8; the message only notes that the C locale went
    // untested.
    if (!cLocaleSwitched)
        qInfo("de_DE.UTF-8 is not installed here; only the Qt default locale was German");
}

QTEST_GUILESS_MAIN(TestStatusTexts)
#include "tst_status_texts.moc"
