/*
 * Accessibility interfaces for the shared controls and two notice windows, handed out by
 * ControlsAccessibleInterface according to the class name Qt reports. Each interface wraps its
 * widget through QAccessibleWidget and reads the control's current state (checkable, checked,
 * percentage, link, clickable) on every query rather than keeping a copy. The press and toggle
 * actions check Pressable again before they emit the control's Clicked signal, so a hidden or
 * disabled control refuses them. The window interfaces add a description produced by a callback
 * that the factory builds around a guarded pointer to the window and its label.
 */
#include "app/controls/AccessibleControls.h"

#include "app/controls/ClickableLabel.h"
#include "app/controls/ImageButton.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/StopQuestion.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

namespace korva {

namespace {

// A control the user can see, and so press.
bool Pressable(const QWidget* control) {
    // isVisible() is false while any ancestor is hidden, so a control in a hidden window or a
    // hidden part of one is not pressable.
    return control->isEnabled() && control->isVisible();
}

class ImageButtonAccessible : public QAccessibleWidget {
public:
    explicit ImageButtonAccessible(ImageButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
        // Read on each query, so a button made checkable later is reported as a check box from
        // then on.
        return Button()->IsCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Button()->IsCheckable()) {
            s.checkable = true;
            s.checked = Button()->IsChecked();
        }
        return s;
    }

    QStringList actionNames() const override {
        if (!Pressable(Button()))
            return {};
        // Only one action is offered: toggle for a checkable button, press for any other.
        return {Button()->IsCheckable() ? toggleAction() : pressAction()};
    }

    void doAction(const QString& actionName) override {
        // Either name is accepted whatever the button is, and Pressable is checked again because a
        // tool may ask for an action it was not offered.
        if (Pressable(Button()) && (actionName == pressAction() || actionName == toggleAction()))
            Q_EMIT Button()->Clicked();
    }

private:
    ImageButton* Button() const { return static_cast<ImageButton*>(widget()); }
};

class ProgressRingAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressRingAccessible(ProgressRingView* ring) : QAccessibleWidget(ring, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the value interface only through interface_cast, so without this branch tools
        // would not see the ring's value.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(Ring()->Percentage()) + QLatin1Char('%');
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Ring()->Percentage(); }
    void setCurrentValue(const QVariant&) override {} // shows progress, takes none
    QVariant maximumValue() const override { return ProgressRing::FullPicture; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgressRingView* Ring() const { return static_cast<ProgressRingView*>(widget()); }
};

// A clickable label: a label (static text) named by its text, or a link when marked as one; while it
// is clickable and shown it can be pressed.
class ClickableLabelAccessible : public QAccessibleWidget {
public:
    explicit ClickableLabelAccessible(ClickableLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return Label()->IsLink() ? QAccessible::Link : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        // An accessible name set explicitly wins; otherwise the name is the label's text at the
        // moment of asking.
        if (t == QAccessible::Name && Label()->accessibleName().isEmpty())
            return Label()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = Label()->IsLink();
        return s;
    }

    QStringList actionNames() const override {
        // The base actions stay, and press is put first so that it is the default action.
        QStringList names = QAccessibleWidget::actionNames();
        if (Pressable(Label()) && Label()->IsClickable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        // Any action other than press is handled by the base class unchanged.
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Checked again because a tool may ask for press while the label is hidden or not
        // clickable.
        if (Pressable(Label()) && Label()->IsClickable())
            Q_EMIT Label()->Clicked();
    }

private:
    ClickableLabel* Label() const { return static_cast<ClickableLabel*>(widget()); }
};

class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* window, QAccessible::Role role, std::function<QString()> description)
        : QAccessibleWidget(window, role), description_(std::move(description)) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && description_)
            return description_();
        return QAccessibleWidget::text(t);
    }

private:
    // May be empty; then a description request falls through to the base class.
    std::function<QString()> description_;
};

// The text a label of a window shows; the label may not be made yet (a window is asked about while
// its constructor runs).
QString TextOf(const QLabel* label) {
    // A null label gives empty text.
    return label ? label->text() : QString();
}

} // namespace

QAccessibleInterface* MakeWindowAccessible(QWidget* window, QAccessible::Role role,
                                           std::function<QString()> description) {
    return new WindowAccessible(window, role, std::move(description));
}

QAccessibleInterface* ControlsAccessibleInterface(const QString& className, QObject* object) {
    // Non-widget objects and unknown classes get nullptr, which leaves them to Qt's other
    // factories and its default interfaces.
    if (!object || !object->isWidgetType())
        return nullptr;
    // The class names are compared literally, namespace included, so renaming a class or its
    // namespace stops this match.
    if (className == QLatin1String("korva::ImageButton"))
        return new ImageButtonAccessible(static_cast<ImageButton*>(object));
    if (className == QLatin1String("korva::ProgressRingView"))
        return new ProgressRingAccessible(static_cast<ProgressRingView*>(object));
    if (className == QLatin1String("korva::ClickableLabel"))
        return new ClickableLabelAccessible(static_cast<ClickableLabel*>(object));
    if (className == QLatin1String("korva::TfrmMessage")) {
        // QPointer becomes null when the window is destroyed, so the description turns into empty
        // text instead of touching the destroyed window.
        QPointer<TfrmMessage> window = static_cast<TfrmMessage*>(object);
        return MakeWindowAccessible(window, QAccessible::AlertMessage,
                                    [window] { return window ? TextOf(window->lbl_Message) : QString(); });
    }
    if (className == QLatin1String("korva::TfrmStopQuestion")) {
        QPointer<TfrmStopQuestion> window = static_cast<TfrmStopQuestion*>(object);
        return MakeWindowAccessible(window, QAccessible::Dialog,
                                    [window] { return window ? TextOf(window->lbl_Question) : QString(); });
    }
    return nullptr;
}

} // namespace korva
