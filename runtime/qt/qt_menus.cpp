#include "runtime/qt/qt_menus.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "runtime/menu_tree.h"
#include "runtime/qt/qt_convert.h"
#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

namespace {

// Proportional families for the menu bar when the desktop's font is monospace: the one build.sh
// installs, Debian's default, then whatever fontconfig calls sans-serif.
const QStringList kMenuFallbackFamilies = {"Liberation Sans", "DejaVu Sans", "sans-serif"};

QMenuBar* BarOf(const QAction& action) {
    for (QObject* owner : action.associatedObjects()) {
        if (auto* bar = qobject_cast<QMenuBar*>(owner)) {
            return bar;
        }
    }
    return nullptr;
}

// The caption as it reads: without the "&" that marks the access letter, "&&" one "&".
QString ReadCaption(const QString& caption) {
    QString read;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && ++i == caption.size()) {
            break;
        }
        read += caption[i];
    }
    return read;
}

// An item of the menu bar. Qt 6.4 has no role that AT-SPI calls a menu; an item that opens a
// drop-down is a popup menu to it, which Orca names with the item ("Display popup menu"), where
// Qt's own item reads like any command.
class MenuBarItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuBarItemAccessible(QMenuBar& bar, QAction& action) : bar_(&bar), action_(&action) {}

    bool isValid() const override { return bar_ != nullptr && action_ != nullptr; }
    QObject* object() const override { return action_; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar_);
    }
    int childCount() const override { return DropDown() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && DropDown() != nullptr
                   ? QAccessible::queryAccessibleInterface(DropDown())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && DropDown() != nullptr && child->object() == DropDown() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* dropDown = child(0);
        return dropDown != nullptr && dropDown->rect().contains(x, y) ? dropDown : nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return ReadCaption(action_->text());
        }
        const QChar letter = AccessLetterOf(*action_);
        if (kind == QAccessible::Accelerator && !letter.isNull()) {
            return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + letter;
        }
        return {};
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
    QRect rect() const override {
        return bar_->actionGeometry(action_).translated(bar_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override {
        return DropDown() != nullptr ? QAccessible::PopupMenu : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !bar_->isVisible() || !action_->isVisible();
        state.disabled = !action_->isEnabled();
        state.focused = bar_->activeAction() == action_;
        if (const QMenu* dropDown = DropDown()) {
            state.hasPopup = true;
            state.expandable = true;
            state.expanded = dropDown->isVisible();
            state.collapsed = !state.expanded;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        return {DropDown() != nullptr ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!action_->isEnabled()) {
            return;
        }
        if (name == pressAction() && DropDown() == nullptr) {
            action_->trigger();
        } else if (name == showMenuAction() && DropDown() != nullptr) {
            if (DropDown()->isVisible()) {
                DropDown()->hide();
            } else {
                bar_->setActiveAction(action_);
            }
        }
    }
    // "<mnemonic>;<the path of keys from the window>;<shortcut>", as GTK gives it: on the menu
    // bar the letter goes with Alt.
    QStringList keyBindingsForAction(const QString& /*name*/) const override {
        const QChar letter = AccessLetterOf(*action_);
        if (letter.isNull()) {
            return {};
        }
        const QString key = QStringLiteral("<Alt>") + letter.toLower();
        return {key + u';' + key + u';'};
    }

private:
    QMenu* DropDown() const { return action_->menu(); }

    QPointer<QMenuBar> bar_;
    QPointer<QAction> action_;
};

// Qt's own menu bar counts as its children only items that read as commands.
class MenuBarAccessible final : public QAccessibleWidget {
public:
    explicit MenuBarAccessible(QMenuBar& bar) : QAccessibleWidget(&bar, QAccessible::MenuBar) {}

    int childCount() const override { return static_cast<int>(Bar().actions().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAction*> actions = Bar().actions();
        return index >= 0 && index < actions.size()
                   ? QAccessible::queryAccessibleInterface(actions.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr ? static_cast<int>(Bar().actions().indexOf(
                                      qobject_cast<QAction*>(child->object())))
                                : -1;
    }

private:
    QMenuBar& Bar() const { return *static_cast<QMenuBar*>(widget()); }
};

// Fusion, Qt's own style on Linux, marks a menu-bar item only while its drop-down is open: after
// Alt or F10, a person working the bar from the keyboard would see no item as the current one.
// Here the current item is marked whenever the bar has the keyboard; a mouse over it, as before,
// marks nothing.
class MenuBarStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item != nullptr && (item->state & State_Selected) &&
            widget != nullptr && widget->hasFocus()) {
            QStyleOptionMenuItem current(*item);
            current.state |= State_Sunken;
            QProxyStyle::drawControl(element, &current, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

QChar AccessLetterOf(const QAction& action) {
    return {AccessLetter(action.text().toStdU16String())};
}

QAccessibleInterface* MenuAccessible(QObject* object) {
    if (auto* bar = qobject_cast<QMenuBar*>(object)) {
        return new MenuBarAccessible(*bar);
    }
    if (auto* action = qobject_cast<QAction*>(object)) {
        if (QMenuBar* bar = BarOf(*action)) {
            return new MenuBarItemAccessible(*bar, *action);
        }
    }
    return nullptr;
}

QFont MenuBarFont(const QFont& desktopFont) {
    if (!QFontInfo(desktopFont).fixedPitch()) {
        return desktopFont;
    }
    QFont font = desktopFont;
    font.setFamilies(kMenuFallbackFamilies);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QtMenus::QtMenus(QtForm& form, const FormDesign& design) : bar_(new QMenuBar(&form)) {
    bar_->setNativeMenuBar(false);  // a global menu would leave a gap above the label
    // The system's own menu font and colours, not the form's: marked as set in full, so that
    // nothing of the form's black and Arial reaches the menu bar.
    QFont menuFont = MenuBarFont(QApplication::font(bar_));
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    bar_->setFont(menuFont);
    QPalette menuColors = QApplication::palette(bar_);
    menuColors.setResolveMask(~QPalette::ResolveMask{0});
    bar_->setPalette(menuColors);
    bar_->setAutoFillBackground(true);
    auto* style = new MenuBarStyle;
    style->setParent(bar_);  // a widget does not own its style
    bar_->setStyle(style);

    // A QMenuBar and a QMenu each make drop-downs and commands of their own.
    QWidget* bar = bar_;
    BuildMenuTree(
        design.menu, bar,
        [this](const MenuItemDesign& item, QWidget* parent) -> QWidget* {
            const QString caption = ToQString(item.caption);
            return parent == bar_ ? bar_->addMenu(caption)
                                  : static_cast<QMenu*>(parent)->addMenu(caption);
        },
        [this, &form](const MenuItemDesign& item, QWidget* parent) {
            const QString caption = ToQString(item.caption);
            QAction* action = parent == bar_ ? bar_->addAction(caption)
                                             : static_cast<QMenu*>(parent)->addAction(caption);
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, &form, [&form, id] {
                form.Raise([id](FormEvents& events) { events.Menu_Click(id); });
            });
        });
    height_ = bar_->sizeHint().height();
}

QAction* QtMenus::ItemWithAccessLetter(int key) const {
    for (QAction* action : bar_->actions()) {
        const QChar letter = AccessLetterOf(*action);
        if (!letter.isNull() && letter.toUpper().unicode() == key) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace orvanel::runtime::qt
