// The texts of a transfer: the file size, the remaining-time estimate, the "File sent" line and
// the outcome messages.
#include "link/LinkStatus.h"
#include "transfer/TransferTexts.h"

#include <QTest>

using namespace korva;

// Each pair of slots is a data-driven QtTest case: the _data slot builds named rows, and the plain
// slot runs once per row, fetches it and compares a text function's result with the expected
// string.
class TransferTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileSize_data();
    void fileSize();
    void remainingTime_data();
    void remainingTime();
    void estimate_data();
    void estimate();
    void fileSent_data();
    void fileSent();
    void outcomeMessages_data();
    void outcomeMessages();
    void stopTexts_data();
    void stopTexts();
    void failureAfterAcknowledgedChunksNamesTheCutFile_data();
    void failureAfterAcknowledgedChunksNamesTheCutFile();
};

// Sizes are shown in whole KB of 1024 bytes with the remainder dropped, so 1023 bytes still reads
// 0 KB and 1024 bytes reads 1 KB.
void TransferTextsTest::fileSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "File size: 0 KB";
    QTest::newRow("1023 bytes") << qint64(1023) << "File size: 0 KB";
    QTest::newRow("1024 bytes") << qint64(1024) << "File size: 1 KB";
    QTest::newRow("10 MiB - 1") << qint64(10 * 1024 * 1024 - 1) << "File size: 10239 KB";
    // 0x7FFFFFFF is 2147483647 bytes; divided by 1024 that is 2097151.999, shown as 2097151 KB.
    QTest::newRow("largest") << qint64(0x7FFFFFFF) << "File size: 2097151 KB";
}

void TransferTextsTest::fileSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FileSizeText(bytes), text);
}

// Below 60 s the text gives whole seconds with the fraction dropped (59.9 gives 59); from 60 s on
// it gives whole minutes with the seconds dropped (119 gives 1).
void TransferTextsTest::remainingTime_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59.9 s") << 59.9 << "Estimated transfer time 59 sec";
    QTest::newRow("60 s") << 60.0 << "Estimated transfer time 1 min";
    QTest::newRow("119 s") << 119.0 << "Estimated transfer time 1 min";
    QTest::newRow("0.4 s") << 0.4 << "Estimated transfer time 0 sec";
    QTest::newRow("0 s") << 0.0 << "Estimated transfer time 0 sec";
    QTest::newRow("2 h") << 7200.0 << "Estimated transfer time 120 min";
    // 1e9 s divided by 60 is 16666666.67 minutes, shown as 16666666; the minutes are neither
    // capped nor turned into hours.
    QTest::newRow("a slow start on a big file") << 1e9 << "Estimated transfer time 16666666 min";
}

void TransferTextsTest::remainingTime() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(RemainingTimeText(seconds), text);
}

// The rows fit an estimate that divides the bytes still to send by the rate so far, sent bytes
// over elapsed seconds, and passes those seconds to the remaining-time text.
void TransferTextsTest::estimate_data() {
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    // With no elapsed time there is no rate yet, and with time but nothing sent the rate is zero,
    // so each case gets its own placeholder text instead of a number.
    QTest::newRow("no time yet") << 0.0 << 0 << 1000 << "Starting...";
    QTest::newRow("before the first acknowledgement") << 0.5 << 0 << 1000 << "Calculating...";
    // 1000 B/s with 59900 bytes left: 59.9 s.
    QTest::newRow("59.9 s left") << 1.0 << 1000 << 60900 << "Estimated transfer time 59 sec";
    // 2000 bytes in 2 s is 1000 B/s; the 60000 bytes left take exactly 60 s, the first value shown
    // in minutes.
    QTest::newRow("60 s left") << 2.0 << 2000 << 62000 << "Estimated transfer time 1 min";
    // 119000 bytes left at 1000 B/s are 119 s, which still reads as 1 min.
    QTest::newRow("119 s left") << 1.0 << 1000 << 120000 << "Estimated transfer time 1 min";
    QTest::newRow("0.4 s left") << 1.0 << 1000 << 1400 << "Estimated transfer time 0 sec";
    // Nothing left gives 0 sec, not a placeholder.
    QTest::newRow("all sent") << 3.0 << 5000 << 5000 << "Estimated transfer time 0 sec";
}

void TransferTextsTest::estimate() {
    QFETCH(double, elapsed);
    QFETCH(int, sent);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(EstimateText(elapsed, sent, total), text);
}

// Under a minute only seconds are given; from 60 s, minutes and seconds; from 3600 s, hours and
// minutes with the seconds dropped. "minute" and "hour" are singular at 1, while "seconds" stays
// plural even at 1.
void TransferTextsTest::fileSent_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "File sent 1 seconds ago";
    QTest::newRow("59") << 59 << "File sent 59 seconds ago";
    QTest::newRow("60") << 60 << "File sent 1 minute, 0 seconds ago";
    QTest::newRow("125") << 125 << "File sent 2 minutes, 5 seconds ago";
    QTest::newRow("3599") << 3599 << "File sent 59 minutes, 59 seconds ago";
    QTest::newRow("3600") << 3600 << "File sent 1 hour, 0 minutes ago";
    QTest::newRow("3660") << 3660 << "File sent 1 hour, 1 minute ago";
    QTest::newRow("3720") << 3720 << "File sent 1 hour, 2 minutes ago";
    QTest::newRow("7260") << 7260 << "File sent 2 hours, 1 minute ago";
    // 7322 s is 2 h, 2 min and 2 s; the 2 s are not shown.
    QTest::newRow("7322") << 7322 << "File sent 2 hours, 2 minutes ago";
}

void TransferTextsTest::fileSent() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(FileSentText(seconds), text);
}

// The messages for an unreadable, changed or too large file and for too long names quote the file
// name passed in; TransferNone and a code outside the listed ones both give an empty text.
void TransferTextsTest::outcomeMessages_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << int(TransferNone) << "";
    QTest::newRow("1") << int(TransferNoResponse) << "ERROR: No response from KORVA";
    QTest::newRow("2") << int(TransferNoUsbDrive) << "No USB Flash drive connected\nto KORVA";
    QTest::newRow("3") << int(TransferStartFailed) << "An error occurred while\ntransferring file";
    QTest::newRow("4") << int(TransferCanceledOnController) << "File transfer canceled by\nuser on KORVA";
    QTest::newRow("5") << int(TransferWriteFailed) << "Unable to write file to USB";
    QTest::newRow("6") << int(TransferFileUnreadable) << "Unable to read \"part.nc\"";
    QTest::newRow("7") << int(TransferFileChanged) << "\"part.nc\" changed while it was sent";
    QTest::newRow("8") << int(TransferFileTooLarge) << "\"part.nc\" is too large to send (2 GB or more)";
    QTest::newRow("9") << int(TransferNamesTooLong) << "Folder and file name too long to send \"part.nc\"";
    QTest::newRow("unknown") << 10 << "";
}

void TransferTextsTest::outcomeMessages() {
    QFETCH(int, code);
    QFETCH(QString, message);
    QCOMPARE(TransferOutcomeMessage(code, QStringLiteral("part.nc")), message);
}

// Each row checks the incomplete-file line; the stop question, the same for every row, puts the
// name and the whole percent before "Stop sending?".
void TransferTextsTest::stopTexts_data() {
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("size");
    // In the part-way row, 110 chunks of 1422 bytes are 156420 bytes, or 152.75 KB, shown as 152
    // KB.
    QTest::addColumn<QString>("incomplete");
    // KB as on the size line: 1024 bytes, the fraction dropped.
    QTest::newRow("part-way") << qint64(110 * 1422) << qint64(980 * 1024)
                              << "part.nc on the machine is incomplete: 152 KB of 980 KB";
    // 10000 bytes are 9.77 KB, shown as 9 KB; the 0 sent stays "0 KB" because the two sizes read
    // differently.
    QTest::newRow("nothing acknowledged") << qint64(0) << qint64(10000)
                                          << "part.nc on the machine is incomplete: 0 KB of 9 KB";
    // 1023 bytes read 0 KB and 2048 read 2 KB; since they differ, KB are shown even though less
    // than 1 KB was sent.
    QTest::newRow("one byte short of a KB") << qint64(1023) << qint64(2048)
                                            << "part.nc on the machine is incomplete: 0 KB of 2 KB";
    // Where both would read the same KB the bytes are given: never "980 KB of 980 KB".
    QTest::newRow("within the last KB") << qint64(1003520) << qint64(1003600)
                                        << "part.nc on the machine is incomplete: 1003520 bytes of 1003600 bytes";
    // 0 and 900 bytes both read 0 KB, so the bytes are given here too.
    QTest::newRow("below 1 KB") << qint64(0) << qint64(900)
                                << "part.nc on the machine is incomplete: 0 bytes of 900 bytes";
}

void TransferTextsTest::stopTexts() {
    QFETCH(qint64, sent);
    QFETCH(qint64, size);
    QFETCH(QString, incomplete);
    QCOMPARE(IncompleteFileText(QStringLiteral("part.nc"), sent, size), incomplete);
    QCOMPARE(StopQuestionText(QStringLiteral("part.nc"), 15), QStringLiteral("part.nc is being sent (15 %). Stop sending?"));
}

// The message for a failed end is the outcome message, with the incomplete-file line appended
// after a newline when part of the file was acknowledged; it is left off when nothing or every
// byte was acknowledged.
void TransferTextsTest::failureAfterAcknowledgedChunksNamesTheCutFile_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    const QString incomplete = QStringLiteral("\npart.nc on the machine is incomplete: 240 KB of 1000 KB");
    // The extra 17 and 5 bytes fall in the dropped fraction, so these sizes still read 240 KB and
    // 1000 KB as the shared line expects.
    const qint64 kb240 = 240 * 1024 + 17;
    const qint64 kb1000 = 1000 * 1024 + 5;
    QTest::newRow("write failure, part taken")
        << int(TransferWriteFailed) << kb240 << kb1000 << "Unable to write file to USB" + incomplete;
    QTest::newRow("canceled on the controller, part taken")
        << int(TransferCanceledOnController) << kb240 << kb1000
        << "File transfer canceled by\nuser on KORVA" + incomplete;
    QTest::newRow("no response, part taken")
        << int(TransferNoResponse) << kb240 << kb1000 << "ERROR: No response from KORVA" + incomplete;
    QTest::newRow("file unreadable, part taken")
        << int(TransferFileUnreadable) << kb240 << kb1000 << "Unable to read \"part.nc\"" + incomplete;
    // 1422 and 2000 bytes both read 1 KB, so the line gives the bytes, as the stop texts do.
    QTest::newRow("one chunk taken, bytes where the KB would read alike")
        << int(TransferWriteFailed) << qint64(1422) << qint64(2000)
        << "Unable to write file to USB\npart.nc on the machine is incomplete: 1422 bytes of 2000 bytes";
    // Nothing taken: the drive holds nothing of it, so nothing is added.
    QTest::newRow("write failure at the first chunk") << int(TransferWriteFailed) << qint64(0) << kb1000
                                                      << "Unable to write file to USB";
    QTest::newRow("no USB drive") << int(TransferNoUsbDrive) << qint64(0) << kb1000
                                  << "No USB Flash drive connected\nto KORVA";
    QTest::newRow("no response to the file start") << int(TransferNoResponse) << qint64(0) << kb1000
                                                   << "ERROR: No response from KORVA";
    // Every byte taken, then the file on the disk turned out changed: the failure says what is wrong,
    // the file on the drive is not short.
    QTest::newRow("changed at the very end") << int(TransferFileChanged) << kb1000 << kb1000
                                             << "\"part.nc\" changed while it was sent";
    // An unknown code gives an empty message even with part of the file taken, so no incomplete
    // line is added.
    QTest::newRow("unknown code") << 10 << kb240 << kb1000 << "";
}

void TransferTextsTest::failureAfterAcknowledgedChunksNamesTheCutFile() {
    QFETCH(int, code);
    QFETCH(qint64, sent);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    // Only the fields that feed the message are set: the kind, the outcome code, the name and the
    // two byte counts.
    TransferEnd end;
    end.kind = TransferEnd::Kind::Failed;
    end.result = code;
    end.fileName = "part.nc";
    end.sentBytes = sent;
    end.fileBytes = size;
    QCOMPARE(TransferEndMessage(end), message);
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application, and the .moc include brings in the
// meta-object code for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TransferTextsTest)
#include "tst_transfer_texts.moc"
