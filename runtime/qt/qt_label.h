#pragma once

// The one label as a QLabel, covering the form's inner area below the menu bar. A left press
// and release on it is a click.
//
// It is the window's one focus: a screen reader finds the passage focused whenever the window
// comes to the front, and reads it after the window's name. The keys it does not take, which
// are all of them, go on to the form as Qt passes keys to a widget's parent.

#include <QLabel>

#include "runtime/form.h"

class QAccessibleInterface;

namespace orvanel::runtime::qt {

class QtForm;

class QtLabel final : public QLabel, public Label {
public:
    QtLabel(QtForm& form, const FormDesign& design);

    void SetWidth(int16_t twips) override;
    void SetHeight(int16_t twips) override;
    void SetFontSize(float points) override;
    void SetCaption(std::u16string_view caption) override;
    std::u16string Caption() const override;
    void SetForeColor(Rgb color) override;
    void SetBackColor(Rgb color) override;
    void Refresh() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void SetColor(QPalette::ColorRole role, Rgb color);

    QtForm& form_;
    bool pressed_ = false;
    bool nameChangePending_ = false;
};

// The label's accessible object, which a screen reader reads by the caption shown, line by line
// as the lines are on the screen; nullptr for any other object.
QAccessibleInterface* LabelAccessible(QObject* object);

}  // namespace orvanel::runtime::qt
