// Writes rows through the record's writer as fast as it can, and prints the number of rows it knows
// to be written after each batch, until it is killed. The kill test's other side.
#include "record/RecordWriter.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    korva::RecordWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.Start();
    for (int n = 1;; ++n) {
        korva::RecordEvent e;
        e.kind = korva::RecordKind::FileSent;
        e.timeUtcMs = 1765620000000 + n;
        e.machine = QStringLiteral("Mill");
        e.fileName = QStringLiteral("part.nc");
        e.fileBytes = n;
        writer.Add(e);
        if (n % 25 == 0) {
            if (!writer.Flush())
                return 1;
            std::printf("%lld\n", static_cast<long long>(writer.Written()));
            std::fflush(stdout);
        }
    }
}
