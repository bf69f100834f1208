// Fuzz target: the settings loader, then the placement of every window for the positions it loaded,
// on a monitor layout taken from the input.
//
// Input, front to back:
//   byte 0  bit 0 set: the file gets the checksum that matches its first 4180 bytes (so that the
//           loader takes it and its positions reach the placement); clear: the file as it is
//   byte 1  monitors: 1 + (byte modulo 4); then per monitor its left and top (int32 little-endian)
//           and its width and height (1 + word, word little-endian), monitor 0 first
//   word    title text width for the title centring
//   2 x int32  a title-strip drag: the pointer's move from the grab point
//   then    the settings file "KORVA_Link.dat", to the end of the input (any length)
//
// Checked: the loader takes a file exactly when it has 4180 bytes or more and its checksum matches,
// and then holds its first 4180 bytes; otherwise it holds the defaults and has saved them. Every
// window position (splash, connect window, main window narrow and wide, message window over the
// main window, title icon and text, a drag) lies where the window's whole rectangle can be written
// in ints; the connect and main windows keep the stored position exactly when the window lies
// wholly on the desktop there, and are otherwise centred on monitor 0; the splash lies on the
// monitor it is centred on whenever it fits on that monitor. The sanitizers stop any overflow on
// the way.
#include "FuzzInput.h"
#include "app/core/Placement.h"
#include "app/core/SettingsRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRect>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

using namespace korva;
using korva::fuzz::InputReader;

namespace {

using Wide = std::int64_t;

constexpr Wide IntMax = std::numeric_limits<int>::max();
constexpr Wide IntMin = std::numeric_limits<int>::min();

const QSize SplashSize(439, 95);
const QSize NarrowSize(268, 435);
const QSize WideSize(536, 435);
const QSize MessageSize(303, 143);
constexpr int IconSize = 15;

// The window's edges, in 64 bits.
struct Edges {
    Wide left, top, right, bottom;
};

Edges EdgesOf(QPoint position, QSize size) {
    return {position.x(), position.y(), Wide(position.x()) + size.width() - 1,
            Wide(position.y()) + size.height() - 1};
}

Edges EdgesOf(const QRect& r) {
    return {r.left(), r.top(), r.right(), r.bottom()};
}

bool Within(const Edges& inner, const Edges& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// A monitor from the input: its right and bottom edges stop at the end of the int range.
QRect Monitor(InputReader& in) {
    const Wide left = in.Int32();
    const Wide top = in.Int32();
    const Wide width = Wide(in.Word()) + 1;
    const Wide height = Wide(in.Word()) + 1;
    return QRect(QPoint(int(left), int(top)),
                 QPoint(int(std::min(IntMax, left + width - 1)), int(std::min(IntMax, top + height - 1))));
}

// The bounding rectangle of all monitors, as the platform gives the virtual desktop.
QRect Desktop(const QList<QRect>& monitors) {
    Edges e = EdgesOf(monitors.first());
    for (const QRect& m : monitors) {
        const Edges n = EdgesOf(m);
        e = {std::min(e.left, n.left), std::min(e.top, n.top), std::max(e.right, n.right),
             std::max(e.bottom, n.bottom)};
    }
    return QRect(QPoint(int(e.left), int(e.top)), QPoint(int(e.right), int(e.bottom)));
}

// Where monitor 0 centres a window (its own left and top not added), as far as the window fits
// in ints there.
QPoint CentredOnMonitorZero(const QRect& monitor0, QSize size) {
    const Edges m = EdgesOf(monitor0);
    return placement::ClampedWindowPosition((m.right - m.left + 1 - size.width()) / 2,
                                            (m.bottom - m.top + 1 - size.height()) / 2, size);
}

void CheckOnDesktopPlacement(QPoint stored, QSize size, const QRect& desktop, const QRect& monitor0) {
    const QPoint placed = placement::OnDesktopPlacement(stored, size, desktop, monitor0);
    FUZZ_CHECK(placement::FitsInCoordinates(placed, size));
    const bool onDesktop = Within(EdgesOf(stored, size), EdgesOf(desktop));
    if (onDesktop)
        FUZZ_CHECK(placed == stored);
    else
        FUZZ_CHECK(placed == CentredOnMonitorZero(monitor0, size));
}

void CheckSplash(QPoint stored, const QList<QRect>& monitors) {
    const QPoint placed = placement::SplashPlacement(stored, SplashSize, monitors);
    FUZZ_CHECK(placement::FitsInCoordinates(placed, SplashSize));
    // Centred on one of the monitors; on it whenever it fits there.
    bool centred = false;
    for (const QRect& m : monitors) {
        const Edges e = EdgesOf(m);
        const QPoint centre = placement::ClampedWindowPosition(
            e.left + (e.right - e.left + 1 - SplashSize.width()) / 2,
            e.top + (e.bottom - e.top + 1 - SplashSize.height()) / 2, SplashSize);
        if (centre != placed)
            continue;
        centred = true;
        if (e.right - e.left + 1 >= SplashSize.width() && e.bottom - e.top + 1 >= SplashSize.height())
            FUZZ_CHECK(Within(EdgesOf(placed, SplashSize), e));
    }
    FUZZ_CHECK(centred);
}

void CheckMainAndMessage(QPoint stored, QSize mainSize, const QRect& desktop, const QRect& monitor0,
                         int titleWidth, QPoint pointerMove) {
    CheckOnDesktopPlacement(stored, mainSize, desktop, monitor0);
    const QPoint main = placement::OnDesktopPlacement(stored, mainSize, desktop, monitor0);
    const QRect mainBounds(main, QPoint(int(Wide(main.x()) + mainSize.width() - 1),
                                        int(Wide(main.y()) + mainSize.height() - 1)));
    const QPoint message = placement::MessagePlacement(mainBounds, MessageSize);
    FUZZ_CHECK(placement::FitsInCoordinates(message, MessageSize));
    // Over the main window's middle, to the rounding, unless the end of the range is in the way.
    const Wide mainMiddle2 = 2 * Wide(main.x()) + mainSize.width();
    const Wide messageMiddle2 = 2 * Wide(message.x()) + MessageSize.width();
    if (message.x() != IntMin && Wide(message.x()) != IntMax - MessageSize.width() + 1)
        FUZZ_CHECK(messageMiddle2 - mainMiddle2 >= -2 && messageMiddle2 - mainMiddle2 <= 2);

    const int iconLeft = placement::TitleIconLeft(mainSize.width(), titleWidth, IconSize);
    const int textLeft = placement::TitleTextLeft(iconLeft, IconSize);
    FUZZ_CHECK(Wide(textLeft) == std::min(IntMax, Wide(iconLeft) + IconSize + 3));

    const QPoint dragged = placement::DragPosition(main, pointerMove, QPoint(0, 0), mainSize);
    FUZZ_CHECK(placement::FitsInCoordinates(dragged, mainSize));
    const Wide wantedLeft = Wide(main.x()) + pointerMove.x();
    if (wantedLeft >= IntMin && wantedLeft + mainSize.width() - 1 <= IntMax)
        FUZZ_CHECK(dragged.x() == wantedLeft);
}

// A sandbox folder for the settings file; its name has the same length in every run.
QString SettingsFolder() {
    static const std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    return dir->path() + QLatin1Char('/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    const bool seal = (in.Byte() & 1) != 0;
    QList<QRect> monitors;
    const int monitorCount = 1 + in.Byte() % 4;
    for (int i = 0; i < monitorCount; ++i)
        monitors.append(Monitor(in));
    const int titleWidth = in.Word();
    const int moveX = in.Int32();
    const int moveY = in.Int32();
    const std::vector<std::uint8_t> fileBytes = in.Bytes(in.Left());

    QByteArray file(reinterpret_cast<const char*>(fileBytes.data()), qsizetype(fileBytes.size()));
    const bool whole = file.size() >= SettingsRecord::FileSize;
    if (seal && whole) {
        const std::uint32_t checksum = SettingsChecksum(SettingsRecordFromBytes(file));
        std::memcpy(file.data(), &checksum, sizeof checksum);
    }
    const bool valid =
        whole && SettingsChecksum(SettingsRecordFromBytes(file)) == SettingsRecordFromBytes(file).Checksum;
    FUZZ_CHECK(valid || !(seal && whole));

    const QString folder = SettingsFolder();
    {
        QFile out(folder + QLatin1String(SettingsStore::FileName));
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const QSize primary(monitors.first().width() > 0 ? monitors.first().size() : QSize(1, 1));
    SettingsStore store(folder);
    store.LoadSettings(primary);

    const QByteArray loaded = SettingsRecordBytes(store.Record());
    if (valid) {
        FUZZ_CHECK(store.LoadStatus() == SettingsLoadStatus::Verified);
        FUZZ_CHECK(loaded == file.left(SettingsRecord::FileSize));
    } else {
        FUZZ_CHECK(store.LoadStatus() == SettingsLoadStatus::Corrupted);
        SettingsRecord defaults = DefaultSettingsRecord(primary);
        defaults.Checksum = SettingsChecksum(defaults);
        FUZZ_CHECK(loaded == SettingsRecordBytes(defaults));
        QFile saved(folder + QLatin1String(SettingsStore::FileName));
        FUZZ_CHECK(saved.open(QIODevice::ReadOnly));
        FUZZ_CHECK(saved.readAll() == loaded);
    }

    const QPoint stored(store.Record().WindowLeft, store.Record().WindowTop);
    const QRect desktop = Desktop(monitors);
    const QRect& monitor0 = monitors.first();
    CheckSplash(stored, monitors);
    CheckOnDesktopPlacement(stored, NarrowSize, desktop, monitor0); // the connect window
    CheckMainAndMessage(stored, NarrowSize, desktop, monitor0, titleWidth, QPoint(moveX, moveY));
    CheckMainAndMessage(stored, WideSize, desktop, monitor0, titleWidth, QPoint(moveX, moveY));
    return 0;
}
