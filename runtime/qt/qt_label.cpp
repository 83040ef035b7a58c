#include "runtime/qt/qt_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "runtime/qt/qt_convert.h"
#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

namespace {

// The caption's lines as QLabel paints plain text: QPainter::drawText in the label's contents
// rectangle, which lays the text out with QTextLayout at the rectangle's width, sets each line
// on the first whole pixel below the one before and its leading, and aligns each line by its
// own advance. The same steps give a screen reader the lines on the screen.
class PaintedLines {
public:
    // Lays the caption out again when what it was laid out for has changed.
    void Follow(const QLabel& label);

    int Count() const { return layout_ ? layout_->lineCount() : 0; }
    // The line that holds the character at offset; the last one for the text's end.
    int LineOf(int offset) const;
    int Start(int line) const { return layout_->lineAt(line).textStart(); }
    int End(int line) const { return Start(line) + layout_->lineAt(line).textLength(); }
    // In the label's coordinates.
    QRect CharacterRect(int offset) const;
    // The character whose box holds point, in the label's coordinates; -1 for none.
    int OffsetAt(QPoint point) const;

private:
    QString text_;
    QFont font_;
    QRect area_;
    Qt::Alignment alignment_;
    std::optional<QTextLayout> layout_;
    std::vector<QPointF> origins_;  // where each line is drawn from
};

void PaintedLines::Follow(const QLabel& label) {
    const int margin = label.margin();
    const QRect area = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    if (layout_ && label.text() == text_ && label.font() == font_ && area == area_ &&
        label.alignment() == alignment_) {
        return;
    }
    text_ = label.text();
    font_ = label.font();
    area_ = area;
    alignment_ = label.alignment();

    // As drawText takes the text: a line feed breaks the line, and a carriage return, or a tab,
    // which a centred label does not expand, is a space.
    QString shown = text_;
    for (QChar& character : shown) {
        if (character == u'\n') {
            character = QChar::LineSeparator;
        } else if (character == u'\r' || character == u'\t') {
            character = u' ';
        }
    }
    const Qt::LayoutDirection direction = text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QTextOption option;  // wraps at words; drawText aligns each line itself
    option.setTextDirection(direction);
    layout_.emplace(shown, font_, &label);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);

    const qreal leading = QFontMetricsF(font_, &label).leading();
    qreal height = -leading;
    qreal paintedHeight = -1;  // drawText lays no line out below the one that reaches the bottom
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(std::max(0, area_.width()));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        if (paintedHeight < 0 && height >= area_.height()) {
            paintedHeight = height;
        }
    }
    layout_->endLayout();
    if (paintedHeight < 0) {
        paintedHeight = height;
    }

    const Qt::Alignment align = QStyle::visualAlignment(direction, alignment_);
    qreal top = 0;
    if (align & Qt::AlignBottom) {
        top = area_.height() - paintedHeight;
    } else if (align & Qt::AlignVCenter) {
        top = (area_.height() - paintedHeight) / 2;
    }
    origins_.clear();
    for (int index = 0; index < layout_->lineCount(); ++index) {
        const qreal spare = area_.width() - layout_->lineAt(index).horizontalAdvance();
        qreal left = 0;
        if (align & Qt::AlignRight) {
            left = spare;
        } else if (align & Qt::AlignHCenter) {
            left = spare / 2;
        }
        origins_.emplace_back(area_.x() + left, area_.y() + top);
    }
}

int PaintedLines::LineOf(int offset) const {
    const int last = Count() - 1;
    for (int line = 0; line < last; ++line) {
        if (offset < End(line)) {
            return line;
        }
    }
    return last;
}

QRect PaintedLines::CharacterRect(int offset) const {
    const int index = LineOf(offset);
    const QTextLine line = layout_->lineAt(index);
    const qreal from = line.cursorToX(offset);
    const qreal to = line.cursorToX(offset + 1);
    const QRectF box(std::min(from, to), line.y(), std::abs(to - from),
                     line.ascent() + line.descent());
    return box.translated(origins_[static_cast<size_t>(index)]).toAlignedRect();
}

int PaintedLines::OffsetAt(QPoint point) const {
    for (int index = 0; index < Count(); ++index) {
        const QTextLine line = layout_->lineAt(index);
        const QPointF origin = origins_[static_cast<size_t>(index)];
        const qreal top = origin.y() + line.y();
        if (point.y() < top || point.y() >= top + line.ascent() + line.descent()) {
            continue;
        }
        const int offset = line.xToCursor(point.x() - origin.x(), QTextLine::CursorOnCharacter);
        const bool onLine = offset >= Start(index) && offset < End(index);
        return onLine && CharacterRect(offset).contains(point) ? offset : -1;
    }
    return -1;
}

// Named by the caption it shows, whatever the accessibleName property holds, and read through
// its text by the lines on the screen. Nothing in it is selected, and its caret, which nothing
// moves, stays at the beginning, where a screen reader's review of the window starts.
class LabelAccessibleWidget final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessibleWidget(QLabel& label)
        : QAccessibleWidget(&label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? Caption() : QAccessibleWidget::text(kind);
    }

    // It holds the window's keyboard, given it by the form rather than taken.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        state.focused = widget()->hasFocus();
        return state;
    }

    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}

    QString text(int startOffset, int endOffset) const override {
        const int from = std::clamp(startOffset, 0, characterCount());
        const int to = std::clamp(endOffset, from, characterCount());
        return Caption().mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(Caption().size()); }
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return boundary == QAccessible::LineBoundary
                   ? LineFrom(offset, -1, startOffset, endOffset)
                   : QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset,
                                                                endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return boundary == QAccessible::LineBoundary
                   ? LineFrom(offset, 1, startOffset, endOffset)
                   : QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset,
                                                               endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return boundary == QAccessible::LineBoundary
                   ? LineFrom(offset, 0, startOffset, endOffset)
                   : QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset,
                                                            endOffset);
    }

    // In the screen's coordinates, as Qt's accessibility takes them.
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) {
            return {};
        }
        const QRect box = Lines().CharacterRect(offset);
        return {Label().mapToGlobal(box.topLeft()), box.size()};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Lines().OffsetAt(Label().mapFromGlobal(point));
    }

private:
    const QLabel& Label() const { return *static_cast<const QLabel*>(widget()); }
    QString Caption() const { return Label().text(); }

    const PaintedLines& Lines() const {
        lines_.Follow(Label());
        return lines_;
    }

    // The line so many lines on from the one holding offset, or nothing past either end.
    QString LineFrom(int offset, int step, int* startOffset, int* endOffset) const {
        const PaintedLines& lines = Lines();
        const int line = lines.LineOf(offset) + step;
        if (offset < 0 || offset > characterCount() || characterCount() == 0 || line < 0 ||
            line >= lines.Count()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = lines.Start(line);
        *endOffset = lines.End(line);
        return text(*startOffset, *endOffset);
    }

    mutable PaintedLines lines_;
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
    // The form gives the label the keyboard, which it takes from nothing else: a QLabel that
    // can take the focus itself lays its text out through a rich-text control, which paints it
    // otherwise and tells a screen reader of every caption, a thousand in a SPIN. Tab, and every
    // other key, stays the form's: QLabel passes the keys on.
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

// QLabel makes itself a rich-text control as it takes the focus, and would paint the caption
// through it until the next one is set: the label takes the focus as any widget does instead.
void QtLabel::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);  // NOLINT(bugprone-parent-virtual-call): QLabel's is skipped
    form_.PassageHasKeyboard();
}

}  // namespace orvanel::runtime::qt
