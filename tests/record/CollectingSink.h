#pragma once

#include "record/RecordEvent.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korva::test {

// A record sink that keeps what it is given, in order.
class CollectingSink final : public RecordSink {
public:
    void Add(const RecordEvent& event) override { events.append(event); }
    void AddMachining(const MachiningInterval& interval) override { intervals.append(interval); }

    QList<RecordKind> Kinds() const {
        QList<RecordKind> kinds;
        for (const RecordEvent& event : events)
            kinds.append(event.kind);
        return kinds;
    }

    // The first event of this kind, or null.
    const RecordEvent* First(RecordKind kind) const {
        for (const RecordEvent& event : events)
            if (event.kind == kind)
                return &event;
        return nullptr;
    }

    QList<RecordEvent> events;
    QList<MachiningInterval> intervals;
};

} // namespace korva::test
