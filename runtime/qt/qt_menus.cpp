#include "runtime/qt/qt_menus.h"

#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>

#include "runtime/menu_tree.h"
#include "runtime/qt/qt_convert.h"
#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

namespace {

// Proportional families for the menu bar when the desktop's font is monospace: the one build.sh
// installs, Debian's default, then whatever fontconfig calls sans-serif.
const QStringList kMenuFallbackFamilies = {"Liberation Sans", "DejaVu Sans", "sans-serif"};

}  // namespace

QFont MenuBarFont(const QFont& desktopFont) {
    if (!QFontInfo(desktopFont).fixedPitch()) {
        return desktopFont;
    }
    QFont font = desktopFont;
    font.setFamilies(kMenuFallbackFamilies);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void QtForm::BuildMenu(const FormDesign& design) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);  // a global menu would leave a gap above the label
    // The system's own menu font and colours, not the form's: marked as set in full, so that
    // nothing of the form's black and Arial reaches the menu bar.
    QFont menuFont = MenuBarFont(QApplication::font(menuBar_));
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    menuBar_->setFont(menuFont);
    QPalette menuColors = QApplication::palette(menuBar_);
    menuColors.setResolveMask(~QPalette::ResolveMask{0});
    menuBar_->setPalette(menuColors);
    menuBar_->setAutoFillBackground(true);

    // A QMenuBar and a QMenu each make drop-downs and commands of their own.
    QWidget* bar = menuBar_;
    BuildMenuTree(
        design.menu, bar,
        [this](const MenuItemDesign& item, QWidget* parent) -> QWidget* {
            const QString caption = ToQString(item.caption);
            return parent == menuBar_ ? menuBar_->addMenu(caption)
                                      : static_cast<QMenu*>(parent)->addMenu(caption);
        },
        [this](const MenuItemDesign& item, QWidget* parent) {
            const QString caption = ToQString(item.caption);
            QAction* action = parent == menuBar_ ? menuBar_->addAction(caption)
                                                 : static_cast<QMenu*>(parent)->addAction(caption);
            const int id = item.id;
            connect(action, &QAction::triggered, this,
                    [this, id] { Raise([id](FormEvents& events) { events.Menu_Click(id); }); });
        });
    menuHeight_ = menuBar_->sizeHint().height();
}

}  // namespace orvanel::runtime::qt
