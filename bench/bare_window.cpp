// The least a Qt program needs to show what the program shows when it opens: one fixed top-level
// window of the same size, centred, with the same menu bar in the same font and one label below
// it holding the opening caption in the same font and colours. No ports, no handlers, no icon.
// startup_bench.py measures the program against this.

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include "passages/passage_table.h"

namespace {

// The program's window: 10000 twips wide with the golden ratio, at 15 twips to a pixel.
constexpr int kWidth = 667;
constexpr int kHeight = 412;
constexpr int kFontPixels = 35;  // 26 points at 96 dpi

// The program's menu bar: five items, one with a drop-down of three, in the desktop's font, or
// a proportional one where that is monospace, as the program's. Returns its height.
int AddMenuBar(QWidget& window) {
    auto* bar = new QMenuBar(&window);
    bar->setNativeMenuBar(false);
    QFont font = QApplication::font(bar);
    if (QFontInfo(font).fixedPitch()) {
        font.setFamilies({"Liberation Sans", "DejaVu Sans", "sans-serif"});
        font.setStyleHint(QFont::SansSerif);
    }
    bar->setFont(font);
    bar->addAction("E&xit");
    bar->addAction("Pre&vious");
    bar->addAction("&Save");
    QMenu* display = bar->addMenu("Display");
    display->addAction("Color");
    display->addAction("BlackWhite");
    display->addAction("WhiteBlack");
    bar->addAction("SPIN");
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, 0, kWidth, height);
    return height;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle("                             Orvanel");
    window.setFixedSize(kWidth, kHeight);

    const int barHeight = AddMenuBar(window);

    QLabel label(&window);
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label.setAutoFillBackground(true);
    QFont font;
    font.setFamilies({"Microsoft Sans Serif", "Liberation Sans"});
    font.setPixelSize(kFontPixels);
    font.setBold(true);
    label.setFont(font);
    QPalette colors = label.palette();
    colors.setColor(QPalette::Window, Qt::black);
    colors.setColor(QPalette::WindowText, Qt::white);
    label.setPalette(colors);
    label.setText(QString::fromUtf16(orvanel::OpeningCaption.data(),
                                     static_cast<qsizetype>(orvanel::OpeningCaption.size())));
    label.setGeometry(0, barHeight, kWidth, kHeight - barHeight);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    return QApplication::exec();
}
