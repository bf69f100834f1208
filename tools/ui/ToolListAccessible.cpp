/*
 * Presents the tools panel's track to assistive tools as a list whose items are the tools the list
 * scrolls over. ToolsAccessibleInterface makes a ToolListAccessible for a ToolListTrack. The list
 * creates a ToolItemAccessible for an index only when that index is first asked for, registers it
 * with QAccessible, keeps its id and deletes every registered item when it is destroyed. Items
 * hold their list and a tool number from 1, and read the panel's first shown tool, visible rows
 * and row labels on each call, so they follow scrolling without being updated.
 */
#include "tools/ui/ToolListAccessible.h"

#include "tools/ui/ToolsPanel.h"

#include <QAccessibleWidget>
#include <QHash>

namespace korva {

ToolListTrack::ToolListTrack(ToolsPanel* panel) : QLabel(panel) {}

ToolsPanel* ToolListTrack::Panel() const {
    // qobject_cast gives nullptr when the parent is not a ToolsPanel; every caller below treats a
    // null panel as an empty, invisible list.
    return qobject_cast<ToolsPanel*>(parentWidget());
}

namespace {

class ToolListAccessible;

// One tool of the list, 1 to ListToolCount.
class ToolItemAccessible : public QAccessibleInterface {
public:
    ToolItemAccessible(ToolListAccessible* list, int tool) : list_(list), tool_(tool) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

    int Tool() const { return tool_; }

private:
    ToolListAccessible* list_;
    int tool_;
};

class ToolListAccessible : public QAccessibleWidget {
public:
    explicit ToolListAccessible(ToolListTrack* track) : QAccessibleWidget(track, QAccessible::List) {}

    ~ToolListAccessible() override {
        for (QAccessible::Id id : std::as_const(items_))
            QAccessible::deleteAccessibleInterface(id);
    }

    ToolsPanel* Panel() const { return static_cast<ToolListTrack*>(widget())->Panel(); }
    QWidget* Track() const { return widget(); }

    int childCount() const override {
        const ToolsPanel* panel = Panel();
        return panel ? panel->ListToolCount : 0;
    }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        const auto found = items_.constFind(index);
        if (found != items_.constEnd())
            return QAccessible::accessibleInterface(*found);
        // Item numbers are index + 1, so index 0 is tool 1; the const_cast lets the const child()
        // give the item its parent.
        auto* item = new ToolItemAccessible(const_cast<ToolListAccessible*>(this), index + 1);
        // Only the registered id is kept, and a later call looks the interface up through
        // QAccessible by that id.
        items_.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->parent() != this || child->role() != QAccessible::ListItem)
            return -1;
        // The checks above leave only ListItem children of this list, which child() makes as
        // ToolItemAccessible, so the cast holds.
        const int index = static_cast<const ToolItemAccessible*>(child)->Tool() - 1;
        // An item made under a larger count, such as tool 50 after the count drops to 32, gives
        // -1.
        return index < childCount() ? index : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const ToolsPanel* panel = Panel();
        if (!panel)
            return nullptr;
        // Only the shown rows are tested, because rect() is empty for offscreen items; with tool
        // 11 first, indexes 10 to 19 are checked.
        for (int row = 0; row < panel->ListVisibleRows; ++row) {
            const int index = panel->FirstShownTool() - 1 + row;
            QAccessibleInterface* item = child(index);
            if (item && item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const ToolsPanel* panel = Panel();
        if (!panel || !Track()->hasFocus())
            return nullptr;
        // The focus lies on the first row's item, the one PositionToolList announces when the
        // focused list scrolls.
        return child(panel->FirstShownTool() - 1);
    }

private:
    mutable QHash<int, QAccessible::Id> items_; // by index, made when first asked for
};

bool ToolItemAccessible::isValid() const {
    // An item made for tool 50 stops being valid once ListToolCount falls to 32.
    return list_->isValid() && tool_ <= list_->childCount();
}

QWindow* ToolItemAccessible::window() const {
    return list_->window();
}

QAccessibleInterface* ToolItemAccessible::parent() const {
    return list_;
}

QString ToolItemAccessible::text(QAccessible::Text t) const {
    const ToolsPanel* panel = list_->Panel();
    if (t != QAccessible::Name || !panel)
        return {};
    return panel->ToolItemText(tool_);
}

QRect ToolItemAccessible::rect() const {
    const ToolsPanel* panel = list_->Panel();
    if (!panel)
        return {};
    // Example: with tool 11 in the first row, tool 14 lies in row 3; tools outside 0 to
    // ListVisibleRows - 1 have no rectangle.
    const int row = tool_ - panel->FirstShownTool();
    if (row < 0 || row >= panel->ListVisibleRows)
        return {};
    const QLabel* number = panel->lbl_Tool_No_Row()[size_t(row)];
    const QLabel* name = panel->lbl_Tool_Name_Row()[size_t(row)];
    // The item covers its row's number and name labels together, mapped from panel to screen
    // coordinates.
    const QRect inPanel = number->geometry().united(name->geometry());
    return QRect(panel->mapToGlobal(inPanel.topLeft()), inPanel.size());
}

QAccessible::State ToolItemAccessible::state() const {
    QAccessible::State s;
    const ToolsPanel* panel = list_->Panel();
    if (!panel || !list_->Track()->isVisible()) {
        s.invisible = true;
        return s;
    }
    const int row = tool_ - panel->FirstShownTool();
    s.offscreen = row < 0 || row >= panel->ListVisibleRows;
    s.focusable = true;
    // Only the first row's item can be focused, matching focusChild.
    s.focused = row == 0 && list_->Track()->hasFocus();
    return s;
}

} // namespace

QAccessibleInterface* ToolsAccessibleInterface(const QString& className, QObject* object) {
    // The match is on the class name as a string, so it must equal ToolListTrack's qualified name.
    if (className == QLatin1String("korva::ToolListTrack") && object && object->isWidgetType())
        return new ToolListAccessible(static_cast<ToolListTrack*>(object));
    return nullptr;
}

} // namespace korva
