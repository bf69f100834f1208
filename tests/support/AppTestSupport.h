#pragma once

#include "app/controls/DesktopOpener.h"
#include "app/controls/ErrorHandler.h"
#include "app/controls/FileChooser.h"
#include "app/core/SettingsRecord.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace korva::test {

// A settings store in its own temporary folder, loaded (fresh defaults unless a record is given).
class TempSettings {
public:
    explicit TempSettings(QSize primaryMonitor = QSize(1920, 1080)) : store_(dir_.path() + QLatin1Char('/')) {
        store_.LoadSettings(primaryMonitor);
    }

    SettingsStore& Store() { return store_; }
    SettingsRecord& Record() { return store_.Record(); }
    QString Folder() const { return dir_.path() + QLatin1Char('/'); }

    // The record as the file holds it now.
    SettingsRecord OnDisk() const {
        QFile file(store_.FilePath());
        if (!file.open(QIODevice::ReadOnly))
            return SettingsRecord{};
        return SettingsRecordFromBytes(file.readAll());
    }

    // Makes every later save fail: the folder disappears.
    void BreakFolder() { dir_.remove(); }

private:
    QTemporaryDir dir_;
    SettingsStore store_;
};

// While it lives, the process may write files of at most 1000 bytes, as on a disk that is full:
// a settings save runs out of room midway ("File too large") and the file in place is kept.
class FullDisk {
public:
    FullDisk() {
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0)
            return;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = 1000;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FullDisk() {
        if (active_)
            setrlimit(RLIMIT_FSIZE, &old_);
        if (oldHandler_ != SIG_ERR)
            std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Active() const { return active_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_ERR;
    bool active_ = false;
};

// Captures the texts the general error handler would show in an error box.
class ErrorCapture {
public:
    ErrorCapture() {
        previous_ = SetErrorPresenter([this](const QString& text) { texts_.append(text); });
    }
    ~ErrorCapture() { SetErrorPresenter(std::move(previous_)); }

    const QStringList& Texts() const { return texts_; }

private:
    QStringList texts_;
    ErrorPresenter previous_;
};

// Captures the addresses the program would open in the browser or a viewer.
class OpenerCapture {
public:
    OpenerCapture() {
        previous_ = SetDesktopOpener([this](const QUrl& url) {
            urls_.append(url);
            return opens_;
        });
    }
    ~OpenerCapture() { SetDesktopOpener(std::move(previous_)); }

    const QList<QUrl>& Urls() const { return urls_; }
    // Whether an application takes what is opened (by default one does).
    void SetOpens(bool opens) { opens_ = opens; }

private:
    QList<QUrl> urls_;
    bool opens_ = true;
    DesktopOpener previous_;
};

// Answers the file chooser in place of the user for its lifetime: each time it is asked, it notes
// what it was asked and calls `answer` (by default: gives the path set with Answer()).
class ChooserCapture {
public:
    ChooserCapture() {
        previous_ = SetFileChooser([this](QWidget* parent, const FileChoice& choice) {
            parents_.append(parent);
            choices_.append(choice);
            return answer_ ? answer_() : path_;
        });
    }
    ~ChooserCapture() { SetFileChooser(std::move(previous_)); }

    void Answer(const QString& path) { path_ = path; }
    void AnswerWith(std::function<QString()> answer) { answer_ = std::move(answer); }
    qsizetype Count() const { return choices_.size(); }
    const QList<FileChoice>& Choices() const { return choices_; }
    const QList<QWidget*>& Parents() const { return parents_; }

private:
    QString path_;
    std::function<QString()> answer_;
    QList<FileChoice> choices_;
    QList<QWidget*> parents_;
    FileChooser previous_;
};

} // namespace korva::test
