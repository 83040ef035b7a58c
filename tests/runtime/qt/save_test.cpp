// Save on the real window, in a working directory of the test's own: the bytes that land in the
// file, and a failed save that leaves the program running as it was.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

#include "runtime/random.h"
#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

namespace {

// A relative name, so it means a file in whatever directory is current. init() has to change
// directory before a test touches it.
const QString kFileName = QStringLiteral("Zaruvurid2.txt");

// The bytes one save adds. An empty caption gives "\r\n" + "" + "\r\n\r\n", the six bytes that the
// row for the blank label expects. Latin-1 and Windows-1252 differ only from 0x80 to 0x9F, so a
// no-break space is the byte 0xA0 in both.
QByteArray Block(const QString& caption) {
    return "\r\n" + caption.toLatin1() + "\r\n\r\n";  // Windows-1252 where the captions live
}

// Closes the message box that a command opens, once its modal loop runs, and keeps what it said
// and how the window stood meanwhile.
class MessageBoxWatch : public QObject {
public:
    // Has to exist before the command that opens the box: that command does not return until the
    // box is closed, so a timer run by the box's own event loop has to reach it. The window must
    // outlive the watch.
    explicit MessageBoxWatch(runtime::qt::QtForm& window) : window_(window) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { CloseBox(); });
        timer_.start();
    }

    bool seen = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool programRanMeanwhile = false;

private:
    // Does nothing until the active modal widget is a message box. The timer stops at the first
    // one, so a second box would stay open. The box is read before done() ends its loop, since the
    // command may destroy it after that.
    void CloseBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        timer_.stop();
        seen = true;
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        programRanMeanwhile = window_.isVisible() && !window_.HasEnded();
        box->done(QMessageBox::Ok);
    }

    runtime::qt::QtForm& window_;
    QTimer timer_;
};

}  // namespace

class SaveTest : public ProgramTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appendsTheShownCaption_data();
    void appendsTheShownCaption();
    void failureIsReportedAndChangesNothing_data();
    void failureIsReportedAndChangesNothing();

private:  // NOLINT(readability-redundant-access-specifiers): "slots" expands to nothing
    void pressS() { program_->press(Qt::Key_S); }

    QString startDirectory_;
    std::unique_ptr<QTemporaryDir> workDirectory_;
};

// Qt Test calls this by name in place of the base class's init(), so it has to call that one
// itself. The directory changes first, so that the program starts inside the temporary one.
void SaveTest::init() {
    startDirectory_ = QDir::currentPath();
    workDirectory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(workDirectory_->isValid());
    QVERIFY(QDir::setCurrent(workDirectory_->path()));
    ProgramTest::init();
}

// Undoes init() in reverse: the program goes first, and the process leaves the directory before
// QTemporaryDir deletes it.
void SaveTest::cleanup() {
    ProgramTest::cleanup();
    QDir::setCurrent(startDirectory_);
    workDirectory_.reset();
}

// A null byte array stands for "no value", which is not the same as an empty one: a null "before"
// creates no file, and a null "bytes" skips the check against literal content.
void SaveTest::appendsTheShownCaption_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("before");  // the file's content before, if it exists
    QTest::addColumn<QByteArray>("bytes");   // the file's content after, where it is known

    const QByteArray opening =
        "\r\nPsalms 119:162 ->  I rejoice at thy word, as one that findeth great spoil.\r\n\r\n";
    QTest::newRow("S saves the opening caption") << QStringList{"S"} << QByteArray() << opening;
    QTest::newRow("the menu item saves") << QStringList{"&Save"} << QByteArray() << opening;
    QTest::newRow("two saves, two blocks")
        << QStringList{"S", "click", "S"} << QByteArray() << QByteArray();
    QTest::newRow("appends to what is there") << QStringList{"S"} << QByteArray("kept as it is\r\n")
                                              << QByteArray("kept as it is\r\n" + opening);
    // The opening caption is not part of the history, so going back after the first draw leaves an
    // empty label.
    QTest::newRow("the blank label after Previous")
        << QStringList{"click", "Backspace", "S"} << QByteArray() << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("a caption with a no-break space")
        << QStringList{"click until a no-break space", "S"} << QByteArray() << QByteArray();
}

void SaveTest::appendsTheShownCaption() {
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);

    QByteArray expected;
    // The file object ends with this block, which flushes and closes it before the program opens
    // the same file.
    if (!before.isNull()) {
        QFile file(kFileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
        expected = before;
    }
    // A fixed sequence, so the search for an entry with a no-break space always ends the same.
    dynamic_cast<runtime::Generator&>(program_->host.RandomSource()).Seed(20240601);

    for (const QString& step : steps) {
        if (step == "S") {
            pressS();
            expected += Block(program_->caption());
        } else if (step == "&Save") {
            program_->action(step)->trigger();
            expected += Block(program_->caption());
        } else if (step == "click") {
            program_->click();
        } else if (step == "Backspace") {
            program_->press(Qt::Key_Backspace);
        } else {
            // The limit makes a table without such a caption fail the check below instead of
            // looping for ever.
            for (int draw = 0; draw < 5000 && !program_->caption().contains(QChar(0xA0)); ++draw) {
                program_->click();
            }
            QVERIFY(program_->caption().contains(QChar(0xA0)));
        }
    }
    // Holds the running tally against literal bytes as well, so that a mistake in Block() cannot
    // hide.
    if (!bytes.isNull()) {
        QCOMPARE(expected, bytes);
    }

    QFile file(kFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    QVERIFY(!program_->window().HasEnded());
}

void SaveTest::failureIsReportedAndChangesNothing_data() {
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("the name taken by a directory") << "directory";
    QTest::newRow("a full disk") << "full disk";
    QTest::newRow("a pipe without a reader") << "pipe";
}

// The obstacles fail at different points. A directory cannot be opened for writing; /dev/full
// opens but refuses the data for lack of space; a pipe without a reader would hold up a blocking
// open, and the test with it.
void SaveTest::failureIsReportedAndChangesNothing() {
    QFETCH(QString, obstacle);

    if (obstacle == "directory") {
        QVERIFY(QDir().mkdir(kFileName));
    } else if (obstacle == "pipe") {
        QCOMPARE(::mkfifo(qPrintable(kFileName), 0666), 0);
    } else {
        QVERIFY(QFile::link("/dev/full", kFileName));
    }
    // One draw first, so that title, caption and history differ from the opening ones and a failed
    // save that reset the window would show.
    program_->click();
    const QString title = program_->title();
    const QString caption = program_->caption();
    const WindowState state = program_->form1.State();

    // Set up before the key press, which returns only once the box is closed.
    MessageBoxWatch watch(program_->window());
    pressS();

    QVERIFY(watch.seen);
    QCOMPARE(watch.title, "Orvanel");
    const QString prefix = "Cannot write file " +
                           QDir::toNativeSeparators(QDir::current().absoluteFilePath(kFileName)) +
                           ":\n";
    QVERIFY2(watch.text.startsWith(prefix), qPrintable(watch.text));
    QVERIFY2(watch.text.endsWith('.') && watch.text.size() > prefix.size() + 1,
             qPrintable(watch.text));       // the system's reason follows the name
    QCOMPARE(watch.format, Qt::PlainText);  // a folder may be named "<b>x</b>"
    QVERIFY(watch.programRanMeanwhile);

    QVERIFY(!program_->window().HasEnded());
    QVERIFY(program_->window().isVisible());
    QCOMPARE(program_->title(), title);
    QCOMPARE(program_->caption(), caption);
    QCOMPARE(QtText(program_->form1.State().CurrentCaption), QtText(state.CurrentCaption));
    QCOMPARE(QtText(program_->form1.State().PreviousCaption), QtText(state.PreviousCaption));
    QCOMPARE(program_->label().palette().color(QPalette::Window), QColor(Qt::black));
    // What stood under the name must still be there, not replaced by a regular file. lstat() looks
    // at the entry itself and does not open the pipe.
    if (obstacle == "directory") {
        QVERIFY(QFileInfo(kFileName).isDir());
        QVERIFY(QDir(kFileName).isEmpty());
    } else if (obstacle == "pipe") {
        struct stat status {};
        QVERIFY(::lstat(qPrintable(kFileName), &status) == 0 && S_ISFIFO(status.st_mode));
    } else {
        QCOMPARE(QFileInfo(kFileName).symLinkTarget(), "/dev/full");
    }

    // The window still takes commands.
    program_->click();
    // The new draw pushes the caption from before the failed save into the history, so the save
    // added no step of its own.
    QCOMPARE(QtText(program_->form1.State().PreviousCaption), caption);
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::SaveTest)
#include "save_test.moc"
