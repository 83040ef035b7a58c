// The least a Qt program needs to show what the program shows when it opens: one fixed top-level
// window of the same size, centred, with one label over it holding the opening caption in the
// same font and colours. No menu bar, no ports, no handlers. startup_bench.py measures the
// program against this.

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "passages/passage_table.h"

namespace {

// The program's window: 10000 twips wide with the golden ratio, at 15 twips to a pixel.
constexpr int kWidth = 667;
constexpr int kHeight = 412;
constexpr int kFontPixels = 35;  // 26 points at 96 dpi

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle("                             Orvanel");
    window.setFixedSize(kWidth, kHeight);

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
    label.resize(kWidth, kHeight);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    return QApplication::exec();
}
