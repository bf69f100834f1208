// korva_screenshots [--check-text] <folder>: pictures of the program's windows, for people to look at.
//
// With --check-text every window is also checked, at each picture, for texts that their boxes cut
// (the fonts the system offers decide that); each cut text is printed and the exit code is 1.
//
// Writes splash.png, connect.png, connect_keyboard.png (a keyboard focus shown), main_connecting.png,
// main_running_job.png, main_alarm.png, main_tools.png, main_tools_scrolled.png, message.png,
// tools_report.png (the tools report's text file drawn in a monospace font), qr_picture.png (the QR picture's
// BMP as PNG), message_qr_saved.png, main_sending.png, stop_question.png (asked before a transfer is stopped),
// main_file_sent.png, main_keyboard.png (a keyboard focus shown), main_folder_warning.png (a folder name
// typed too long), message_no_usb.png, message_incomplete.png (a transfer stopped part-way),
// message_history_damaged.png (a damaged history file kept aside) and history.png (the History window
// over a record of a day's work). The main
// window talks to a simulated controller on 127.0.0.98 inside this process (nothing else is ever addressed);
// the report, the QR picture and the files sent are written into temporary folders and nothing is opened on
// the desktop. Runs on any platform plugin; use QT_QPA_PLATFORM=offscreen without a display and
// QT_SCALE_FACTOR=2 for pictures at twice the size.

#include "app/controls/DesktopOpener.h"
#include "app/controls/ErrorHandler.h"
#include "app/controls/KorvaApplication.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "record/RecordWriter.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/StatusLineLabel.h"
#include "app/controls/StopQuestion.h"
#include "app/core/SettingsRecord.h"
#include "TextCut.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/SplashWindow.h"
#include "record/RecordSchema.h"
#include "record/ui/HistoryWindow.h"
#include "link/LinkStatus.h"
#include "sim/ControllerSimulator.h"
#include "status/ui/StatusPanelView.h"
#include "tools/ui/ToolsPanel.h"
#include "transfer/TransferProgress.h"
#include "transfer/ui/TransferPanel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

using namespace korva;

namespace {

constexpr std::uint8_t ControllerOctet = 98;
constexpr int WaitMs = 20000;

bool checkText = false;

// The window as it is, keyboard focus and all.
bool SaveWithFocus(QWidget* window, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    bool ok = window->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << path << Qt::endl;
    if (checkText) {
        const QStringList cut = CutTexts(window);
        for (const QString& line : cut)
            QTextStream(stdout) << "  cut text in " << name << ": " << line << Qt::endl;
        ok &= cut.isEmpty();
    }
    return ok;
}

bool Save(QWidget* window, const QString& folder, const QString& name) {
    // No text cursor in the pictures.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    return SaveWithFocus(window, folder, name);
}

// Lets the program run until the condition holds; false when it did not within the time.
bool WaitFor(const std::function<bool()>& condition, const char* what) {
    QDeadlineTimer deadline(WaitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            QTextStream(stderr) << "timed out waiting for " << what << Qt::endl;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// A G-code program of about `bytes` bytes: a zig-zag facing pass, line after line.
QByteArray FacingProgram(qsizetype bytes) {
    QByteArray text = "(facing pass)\nG21 G90 G17 G94\nS6000 M3\nG0 Z5\nG1 Z-0.5 F200\n";
    for (int row = 0; text.size() < bytes; ++row)
        text += "G1 X" + QByteArray(row % 2 ? "-8" : "108") + " F1200\nG1 Y" + QByteArray::number(row % 80) + "\n";
    return text + "M5\nM30\n";
}

// A record of a day's work for the History window's picture, written as the record's writer writes
// it: connection, sends, a job, an alarm, the tools; and the machining of the week.
bool MakeSampleRecord(const QString& path, const QDateTime& now) {
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sample_record"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const char* statement : RecordSchemaV1)
            ok = ok && q.exec(QString::fromLatin1(statement));
        ok = ok && q.exec(QStringLiteral("PRAGMA user_version=") + QString::number(RecordSchemaVersion));
        const QString controller = QStringLiteral("K8-7000 \u00b7 v3.10 \u00b7 My Mill");
        struct Row {
            int minutesAgo;
            RecordKind kind;
            const char* file;
            const char* text;
            int code;
            int count;
        };
        const Row rows[] = {
            {245, RecordKind::ConnectionStarted, "", "", -1, -1},
            {245, RecordKind::Identified, "", "", -1, -1},
            {238, RecordKind::ToolsFetched, "", "", -1, 24},
            {231, RecordKind::FileSent, "spiral_pocket.nc", "File sent", -1, -1},
            {229, RecordKind::JobStarted, "", "", -1, -1},
            {181, RecordKind::JobFinished, "", "", -1, 41},
            {150, RecordKind::FileSent, "Deckel, Fr\u00e4se 6 mm.nc", "File sent", -1, -1},
            {148, RecordKind::JobStarted, "", "", -1, -1},
            {122, RecordKind::AlarmRaised, "", "SPINDLE COOLANT ALARM", 12, -1},
            {117, RecordKind::AlarmCleared, "", "", 12, -1},
            {95, RecordKind::JobFinished, "", "", -1, 42},
            {61, RecordKind::FileNotSent, "bracket_v2.nc", "No USB flash drive in KORVA", -1, -1},
            {40, RecordKind::ConnectionLost, "", "", -1, -1},
            {39, RecordKind::ConnectionBack, "", "", -1, -1},
            {12, RecordKind::FileSent, "bracket_v2.nc", "File sent", -1, -1},
        };
        const QVariant none(QMetaType::fromType<qint64>());
        for (const Row& row : rows) {
            q.prepare(QStringLiteral("INSERT INTO events (time_utc_ms, kind, machine, controller, code, text, file_name,"
                                     " file_bytes, drive_folder, route, duration_ms, count, job_time_s, machining_ms)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            const bool file = *row.file != 0;
            const bool job = row.kind == RecordKind::JobFinished;
            q.addBindValue(QVariant::fromValue<qint64>(now.addSecs(-60 * row.minutesAgo).toMSecsSinceEpoch()));
            q.addBindValue(int(row.kind));
            q.addBindValue(QStringLiteral("My Mill"));
            q.addBindValue(controller);
            q.addBindValue(row.code >= 0 ? QVariant(row.code) : none);
            q.addBindValue(*row.text ? QVariant(QString::fromUtf8(row.text)) : QVariant(QMetaType::fromType<QString>()));
            q.addBindValue(file ? QVariant(QString::fromUtf8(row.file)) : QVariant(QMetaType::fromType<QString>()));
            q.addBindValue(file ? QVariant::fromValue<qint64>(182'417) : none);
            q.addBindValue(file ? QVariant(QStringLiteral("JOBS")) : QVariant(QMetaType::fromType<QString>()));
            q.addBindValue(file ? QVariant(QStringLiteral("drop")) : QVariant(QMetaType::fromType<QString>()));
            q.addBindValue(file ? QVariant::fromValue<qint64>(6'400) : none);
            q.addBindValue(row.count >= 0 ? QVariant(row.count) : none);
            q.addBindValue(job ? QVariant::fromValue<qint64>(2'880) : none);
            q.addBindValue(job ? QVariant::fromValue<qint64>(2'871'000) : none);
            ok = ok && q.exec();
        }
        // This morning's two jobs, and three hours on each of four days before.
        const std::pair<int, int> spans[] = {{229, 181}, {148, 95}, {1440 * 1 + 300, 1440 + 120}, {1440 * 2 + 400, 1440 * 2 + 200}};
        for (const auto& [from, to] : spans) {
            q.prepare(QStringLiteral("INSERT INTO machining (start_utc_ms, end_utc_ms, machine) VALUES (?, ?, 'My Mill')"));
            q.addBindValue(QVariant::fromValue<qint64>(now.addSecs(-60 * from).toMSecsSinceEpoch()));
            q.addBindValue(QVariant::fromValue<qint64>(now.addSecs(-60 * to).toMSecsSinceEpoch()));
            ok = ok && q.exec();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sample_record"));
    return ok;
}

// A blinking status line may be off at the moment of the picture; show it for the picture.
bool SaveMain(TfrmMain& main, const QString& folder, const QString& name) {
    main.Status().lbl_Machine_Status()->show();
    return Save(&main, folder, name);
}

// A text file's lines drawn black on white in a monospace font, as a plain text viewer shows them.
QImage TextFilePicture(const QByteArray& bytes) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the last line's line feed
    constexpr int Margin = 16;
    int width = 0;
    for (const QByteArray& line : lines)
        width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(line)));
    QImage picture(width + 2 * Margin, int(lines.size()) * metrics.lineSpacing() + 2 * Margin,
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int baseline = Margin + metrics.ascent();
    for (const QByteArray& line : lines) {
        painter.drawText(Margin, baseline, QString::fromUtf8(line));
        baseline += metrics.lineSpacing();
    }
    return picture;
}

bool SavePicture(const QImage& picture, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    const bool ok = !picture.isNull() && picture.save(path);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << path << Qt::endl;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    KorvaApplication app(argc, argv);
    int first = 1;
    if (argc > 1 && qstrcmp(argv[1], "--check-text") == 0) {
        checkText = true;
        first = 2;
    }
    if (argc != first + 1) {
        QTextStream(stderr) << "usage: korva_screenshots [--check-text] <folder>" << Qt::endl;
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[first]);
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot make " << folder << Qt::endl;
        return 1;
    }

    QTemporaryDir settingsFolder;
    SettingsStore settings(settingsFolder.path() + QLatin1Char('/'));
    TfrmStartup_Screen splash(settings); // loads (here: makes) the settings
    SettingsRecord& record = settings.Record();
    record.WindowLeft = 40;
    record.WindowTop = 40;
    record.MachineName.Assign(QStringLiteral("My Mill"));
    record.MappedFolder.Assign(QStringLiteral("JOBS"));
    record.ControllerIp = {127, 0, 0, ControllerOctet};
    Guarded([&] { settings.SaveSettings(); });

    TfrmConnect connectWindow(settings, splash.lbl_VersionInfo->text());
    TfrmMain mainWindow(settings, connectWindow);
    connectWindow.SetMainWindow(&mainWindow);
    TfrmMessage message(SettingsLoadStatus::Verified, &mainWindow);

    bool ok = true;
    splash.show();
    Settle(100);
    ok &= Save(&splash, folder, QStringLiteral("splash.png"));
    splash.hide();
    connectWindow.show();
    Settle(100);
    ok &= Save(&connectWindow, folder, QStringLiteral("connect.png"));
    // From the keyboard: the fourth address box entered with Tab, its number selected, the focus ring
    // around it.
    connectWindow.activateWindow();
    Settle(100);
    connectWindow.Edit_IP2->setFocus(Qt::TabFocusReason);
    connectWindow.Edit_IP3->setFocus(Qt::TabFocusReason);
    Settle(100);
    ok &= SaveWithFocus(&connectWindow, folder, QStringLiteral("connect_keyboard.png"));

    // Connect before the controller is there: the connecting view.
    connectWindow.Img_Button_ConnectClick();
    Settle(300);
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_connecting.png"));

    sim::SimulatorOptions options;
    options.address = "127.0.0." + std::to_string(ControllerOctet);
    options.serialNumber = 7000;
    options.coreVersion = 3.1f;
    options.softwareName = "Mill 5-Axis";
    auto simulator = std::make_unique<sim::ControllerSimulator>(options);
    sim::ControllerSimulator& controller = *simulator;
    QString error;
    if (!controller.Start(&error)) {
        QTextStream(stderr) << error << Qt::endl;
        return 1;
    }
    controller.SetJobCount(42);
    controller.SetJobTimeSeconds(12 * 3600 + 31 * 60 + 7);
    controller.SetControllerFileName("bracket_left_v2.nc");
    controller.SetJobProgress(65);
    controller.SetMachineState(2);
    ok &= WaitFor(
        [&] {
            return mainWindow.Status().lbl_Machine_Status()->text() == QStringLiteral("Machining") &&
                   mainWindow.Status().Ring().ShownPicture() == 65 &&
                   mainWindow.Status().lbl_Jobs()->text() == QStringLiteral("Jobs: 42");
        },
        "the running job");
    Settle(100);
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_running_job.png"));

    // The alarm on a stopped machine, with the drop picture under the status line.
    controller.SetMachineState(0);
    ok &= WaitFor([&] { return mainWindow.Status().lbl_Machine_Status()->text() == QStringLiteral("Machine Stopped"); },
                  "the stopped machine");
    controller.SetAlarm(12);
    ok &= WaitFor([&] { return mainWindow.Status().lbl_Machine_Status()->text().startsWith(QStringLiteral("SPINDLE")); },
                  "the alarm");
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_alarm.png"));

    controller.SetAlarm(LinkPacket::NoAlarm);
    controller.SetMachineState(0);
    controller.SetJobProgress(100);
    ok &= WaitFor([&] { return mainWindow.Status().lbl_Machine_Status()->text() == QStringLiteral("Machine Stopped"); },
                  "the stopped machine");
    mainWindow.Tools().Img_Button_ToolsClick();
    mainWindow.Tools().Img_Get_Tools_DataClick();
    ok &= WaitFor(
        [&] {
            return mainWindow.Link().LinkStatus.LinkState.load() == LinkPolling &&
                   mainWindow.Tools().lbl_Tool_Name_Row()[0]->text() != QStringLiteral("-") &&
                   mainWindow.Status().lbl_Machine_Status()->text() == QStringLiteral("Machine Stopped");
        },
        "the tool table");
    Settle(300);
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_tools.png"));

    // The list scrolled part-way by a press on the track (the thumb's middle at the pointer).
    mainWindow.Tools().lbl_Tools_Sliderbar_BackMouseDown(130);
    mainWindow.Tools().lbl_Tools_Sliderbar_BackMouseUp();
    Settle(100);
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_tools_scrolled.png"));

    message.ShowMessage(QStringLiteral("Settings data file not found.\nResetting to defaults"));
    Settle(100);
    ok &= Save(&message, folder, QStringLiteral("message.png"));

    // Errors of the report and the QR picture are printed, not shown in a box that would wait.
    SetErrorPresenter([&ok](const QString& text) {
        QTextStream(stderr) << text << Qt::endl;
        ok = false;
    });

    // The tools report, as the desktop's text viewer would show it.
    QString reportPath;
    const DesktopOpener desktop = SetDesktopOpener([&](const QUrl& url) {
        reportPath = url.toLocalFile();
        return true;
    });
    mainWindow.Tools().Img_Generate_Text_FileClick();
    SetDesktopOpener(desktop);
    QFile report(reportPath);
    if (reportPath.isEmpty() || !report.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "no tools report was made" << Qt::endl;
        ok = false;
    } else {
        ok &= SavePicture(TextFilePicture(report.readAll()), folder, QStringLiteral("tools_report.png"));
    }

    // The QR picture of a chosen file inside the mapped folder, and the message that tells where.
    QTemporaryDir driveMirror;
    const QString mapped = driveMirror.path() + QStringLiteral("/KORVA");
    const QString jobPath = mapped + QStringLiteral("/JOBS/bracket_left_v2.nc");
    QDir().mkpath(mapped + QStringLiteral("/JOBS"));
    QFile job(jobPath);
    ok &= job.open(QIODevice::WriteOnly) && job.write("G0 X0 Y0\n") > 0;
    job.close();
    record.MappedFolderPath.Assign(mapped);
    ok &= mainWindow.FormDropFiles({QUrl::fromLocalFile(jobPath)}) && mainWindow.CurrentFile().Valid;
    mainWindow.Tools().Img_QR_Code_ICONClick();
    ok &= SavePicture(QImage(mapped + QStringLiteral("/JOBS/bracket_left_v2 - KORVA QR.bmp"), "BMP"), folder,
                      QStringLiteral("qr_picture.png"));
    Settle(100);
    ok &= Save(&message, folder, QStringLiteral("message_qr_saved.png"));

    message.Img_Button_OKClick();
    mainWindow.Tools().Img_Button_ToolsClick(); // the tools panel closed again

    // Sending a file: the same controller with a USB drive, answering each request 8 ms late, as
    // over a slow wireless link, so that the picture catches the ring part-way.
    QTemporaryDir usb;
    QTemporaryDir files;
    const QString gcode = files.filePath(QStringLiteral("bracket_left_v2.nc"));
    {
        QFile file(gcode);
        ok &= file.open(QIODevice::WriteOnly) && file.write(FacingProgram(2 * 1024 * 1024)) > 0;
    }
    const auto restart = [&](const QString& usbFolder, int replyDelayMs) {
        simulator.reset();
        options.usbFolder = usbFolder;
        options.replyDelayMs = replyDelayMs;
        simulator = std::make_unique<sim::ControllerSimulator>(options);
        if (!simulator->Start(&error)) {
            QTextStream(stderr) << error << Qt::endl;
            return false;
        }
        simulator->SetJobCount(42);
        simulator->SetJobTimeSeconds(12 * 3600 + 31 * 60 + 7);
        simulator->SetControllerFileName("bracket_left_v2.nc");
        simulator->SetJobProgress(100);
        // Connect again: a controller answers only once the program has identified itself to it.
        mainWindow.StartConnection();
        return WaitFor(
            [&] {
                return mainWindow.Link().LinkStatus.LinkState.load() == LinkPolling &&
                       mainWindow.Status().lbl_Machine_Status()->text() == QStringLiteral("Machine Stopped");
            },
            "the controller to answer again");
    };
    if (!restart(usb.path(), 8))
        return 1;
    mainWindow.FormDropFiles({QUrl::fromLocalFile(gcode)});
    mainWindow.Transfer().Img_Send_File_ConnectClick();
    const TransferProgress_Structure& progress = mainWindow.Transfer().Shared().TransferProgress;
    ok &= WaitFor(
        [&] {
            return progress.Percent.load() >= 37 &&
                   mainWindow.Transfer().lbl_NC_File_Sent_Time()->text().startsWith(QStringLiteral("Estimated"));
        },
        "the transfer part-way");
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_sending.png"));

    // The question Stop Sending asks, answered with Keep sending: the transfer goes on.
    {
        TfrmStopQuestion& question = mainWindow.Transfer().StopQuestion();
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!question.IsAsking() || !question.isVisible())
                return;
            answer.stop();
            ok &= Save(&question, folder, QStringLiteral("stop_question.png"));
            question.Img_Button_Keep_SendingClick();
        });
        answer.start();
        mainWindow.Transfer().Img_Send_File_ConnectClick();
        ok &= !answer.isActive();
    }

    ok &= WaitFor([&] { return mainWindow.Transfer().tmr_File_Sent_Time()->isActive(); }, "the end of the transfer");
    ok &= WaitFor([&] { return mainWindow.Transfer().lbl_NC_File_Sent_Time()->text().startsWith(QStringLiteral("File sent 3")); },
                  "the file sent line");
    ok &= SaveMain(mainWindow, folder, QStringLiteral("main_file_sent.png"));

    // From the keyboard: Tab has reached the Send File button, which wears the focus ring.
    mainWindow.activateWindow();
    Settle(100);
    mainWindow.Transfer().Edit_KORVA_Folder()->setFocus(Qt::TabFocusReason);
    mainWindow.Transfer().Img_Send_File_Connect()->setFocus(Qt::TabFocusReason);
    Settle(100);
    mainWindow.Status().lbl_Machine_Status()->show();
    ok &= SaveWithFocus(&mainWindow, folder, QStringLiteral("main_keyboard.png"));

    // A folder name typed past the 30 bytes the drive takes: the box keeps 30, the line under the
    // file line says why. The folder is typed back afterwards.
    {
        QLineEdit* box = mainWindow.Transfer().Edit_KORVA_Folder();
        const QString before = box->text();
        const auto key = [box](int code, const QString& text) {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(box, &press);
            QCoreApplication::sendEvent(box, &release);
        };
        const auto type = [key](const QString& text) {
            for (const QChar c : text)
                key(Qt::Key_unknown, QString(c));
        };
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        type(QStringLiteral("customer_acme_corp/2024/march_batch"));
        Settle(100);
        ok &= SaveMain(mainWindow, folder, QStringLiteral("main_folder_warning.png"));
        box->selectAll();
        if (before.isEmpty())
            key(Qt::Key_Backspace, QString());
        else
            type(before);
        mainWindow.Transfer().Img_Send_File_Connect()->setFocus(Qt::OtherFocusReason);
    }

    // No USB drive in the controller: the transfer ends with its message.
    if (!restart(QString(), 0))
        return 1;
    mainWindow.Transfer().Img_Send_File_ConnectClick();
    ok &= WaitFor([&] { return message.isVisible(); }, "the failure message");
    Settle(100);
    ok &= Save(&message, folder, QStringLiteral("message_no_usb.png"));
    message.Img_Button_OKClick();

    // A transfer stopped part-way: what the drive in the controller holds now.
    if (!restart(usb.path(), 8))
        return 1;
    mainWindow.Transfer().Img_Send_File_ConnectClick();
    ok &= WaitFor([&] { return progress.Percent.load() >= 15; }, "the transfer part-way");
    ok &= mainWindow.Transfer().StopSending();
    Settle(100);
    ok &= Save(&message, folder, QStringLiteral("message_incomplete.png"));
    message.Img_Button_OKClick();

    // A damaged history file kept aside: the longest name the message window shows.
    message.ShowMessage(RecordDamagedText(QStringLiteral("/x/KORVA_History.damaged-20261210-163000.sqlite")));
    Settle(100);
    ok &= Save(&message, folder, QStringLiteral("message_history_damaged.png"));
    message.Img_Button_OKClick();

    // The History window over a day's record, at a fixed moment so the picture stays the same.
    {
        const QDateTime now(QDate(2026, 12, 10), QTime(16, 30));
        const QString database = settings.Folder() + RecordFileName;
        ok &= MakeSampleRecord(database, now);
        HistoryWindow history(database);
        history.SetClock([now] { return now; });
        history.show();
        Settle(100);
        ok &= Save(&history, folder, QStringLiteral("history.png"));
    }
    return ok ? 0 : 1;
}
