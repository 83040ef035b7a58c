#include "runtime/qt/qt_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QTimer>

#include "runtime/qt/qt_convert.h"
#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

namespace {

// Named by the caption it shows, whatever the accessibleName property holds.
class LabelAccessibleWidget final : public QAccessibleWidget {
public:
    explicit LabelAccessibleWidget(QLabel& label)
        : QAccessibleWidget(&label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? static_cast<QLabel*>(widget())->text()
                                         : QAccessibleWidget::text(kind);
    }
};

}  // namespace

QAccessibleInterface* LabelAccessible(QObject* object) {
    auto* label = dynamic_cast<QtLabel*>(object);
    return label != nullptr ? new LabelAccessibleWidget(*label) : nullptr;
}

QtLabel::QtLabel(QtForm& form, const FormDesign& design) : QLabel(&form), form_(form) {
    setTextFormat(Qt::PlainText);  // a caption is never markup
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setFont(ToQFont(design.labelFont));
    SetForeColor(design.labelForeColor);
    SetBackColor(design.labelBackColor);
    resize(ToPixels(design.labelWidth), ToPixels(design.labelHeight));
    // Never read (the accessible above reads the caption), but set, it keeps QLabel::setText
    // from sending a name change for every caption: a thousand in a SPIN, over the bus to a
    // screen reader that speaks none of them.
    setAccessibleName(QStringLiteral("passage"));
}

void QtLabel::SetWidth(int16_t twips) {
    resize(ToPixels(twips), height());
}

void QtLabel::SetHeight(int16_t twips) {
    resize(width(), ToPixels(twips));
}

void QtLabel::SetFontSize(float points) {
    QFont changed = font();
    changed.setPixelSize(PointsToPixels(points));
    setFont(changed);
}

void QtLabel::SetCaption(std::u16string_view caption) {
    setText(ToQString(caption));
    form_.NoteLabelCaption();
    // One name change once the command is done, for the screen readers that keep the name.
    if (!nameChangePending_ && QAccessible::isActive()) {
        nameChangePending_ = true;
        QTimer::singleShot(0, this, [this] {
            nameChangePending_ = false;
            QAccessibleEvent changed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        });
    }
}

std::u16string QtLabel::Caption() const {
    return text().toStdU16String();
}

void QtLabel::SetForeColor(Rgb color) {
    SetColor(QPalette::WindowText, color);
}

void QtLabel::SetBackColor(Rgb color) {
    SetColor(QPalette::Window, color);
}

void QtLabel::SetColor(QPalette::ColorRole role, Rgb color) {
    QPalette changed = palette();
    changed.setColor(role, ToQColor(color));
    setPalette(changed);
}

void QtLabel::Refresh() {
    repaint();
}

void QtLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void QtLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) {
        form_.Raise([](FormEvents& events) { events.Label1_Click(); });
    }
}

}  // namespace orvanel::runtime::qt
