#pragma once

// The form and its label as Qt widgets.
//
// Twips map to logical pixels at 15 to one (96 dpi), so the window keeps its physical size on
// high-dpi screens, where Qt scales logical pixels. The form's outer size is the window as the
// user sees it: the window manager's title bar and border, as far as the manager reports them,
// and inside them the menu bar and the label below it (QtWindowSize). The inner area is
// everything below the menu bar.
//
// The form composes the rest: the menu bar (QtMenus), the keys (QtKeys), and the size it keeps
// whatever the window manager offers (QtWindowSize). The label is in qt_label.cpp.
//
// Deactivate belongs to a program with several windows of its own: this one has one, and a
// message box is not one of them, so it is never raised; losing the focus to another
// application is not it either. Terminate would come when the form is destroyed, which only
// happens after End, so it is never raised.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "runtime/form_base.h"
#include "runtime/qt/qt_keys.h"
#include "runtime/qt/qt_label.h"
#include "runtime/qt/qt_menus.h"
#include "runtime/qt/qt_window_size.h"

class QMenuBar;

namespace orvanel::runtime::qt {

class QtForm final : public QWidget, public FormBase {
public:
    explicit QtForm(const FormDesign& design);
    ~QtForm() override;

    QMenuBar* MenuBar() const { return &menus_->Bar(); }
    QtWindowSize& WindowSize() const { return *size_; }

    // The label has taken the keyboard, and a screen reader reads the passage shown: as the
    // window comes to the front, after the menu bar, or as the reader starts. The news that
    // waited for it follows, unless it only told that passage.
    void PassageHasKeyboard();

    void SetCaption(std::u16string_view title) override;
    void SetWidth(float twips) override;
    void SetHeight(float twips) override;
    float Width() const override;
    float ScaleWidth() const override;
    float ScaleHeight() const override;
    QtLabel& Label1() override { return *label_; }
    void Beep() override;
    void ShowError(std::u16string_view title, std::u16string_view message) override;

protected:
    void LeaveEventLoop() override;
    void Centre() override;
    void Show() override;
    void Tell(std::u16string_view news) override;

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab are commands here, not moves of the focus.
    bool focusNextPrevChild(bool next) override;

private:
    void FitMenuBar();
    void FollowInside(QSize before);
    // Whether the news tells only of this caption, which a screen reader has read by itself.
    bool TellsOnly(std::u16string_view news, const std::u16string& caption) const;

    std::unique_ptr<QtMenus> menus_;
    std::unique_ptr<QtKeys> keys_;
    std::unique_ptr<QtWindowSize> size_;
    QtLabel* label_ = nullptr;
    // Whether a screen reader has read the passage since the label took the keyboard.
    bool passageRead_ = false;
    std::optional<std::u16string> untold_;  // news waiting for the passage to have the keyboard
};

}  // namespace orvanel::runtime::qt
