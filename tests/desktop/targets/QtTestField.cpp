// A small Qt 6 window with the kinds of text fields the desktop tests type into: a multi-line
// editor, a single-line field and a password field. With --dump FILE it writes the fields' texts
// (and which one has focus) as one JSON object to FILE after every change, replaced atomically,
// so a test reads the target's own view of its text. With --key-delay MS its GUI thread is busy for
// MS before each key press it handles, as a heavy application's is. With --control FILE it moves the
// focus itself to the widget FILE names ("editor", "line", "password", or with --list "list", a list
// that is no text field and reports the keys it receives as "listKeys") when FILE changes. With
// --echo-delay MS it handles every key MS after it arrived, in order, its GUI thread free meanwhile, as
// an application that shows keys late does. With --managed the editor sits in a pane that tells
// accessibility it manages its descendants and keeps no focus of its own, as a word processor's
// document does around the paragraph being edited. With --stray-focus it marks more than its editor
// focused, as Kate does: a side list ("side") whose current item reports focused while the list has no
// focus, status buttons that hand their focus to the editor (so they report focused with it) and sit
// above the editor in the tree, and a focus told of the side list's current item whenever the editor's
// text changes.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace {

const QString kManagedPane = QStringLiteral("managed-pane");

/// The pane's accessibility: a table of one cell, so the bridge says it manages its descendants.
class ManagedPaneAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ManagedPaneAccessible(QWidget* pane)
        : QAccessibleWidget(pane, QAccessible::Table) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int, int) const override { return nullptr; }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return 1; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

QAccessibleInterface* managedPaneFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->objectName() == kManagedPane ? new ManagedPaneAccessible(widget) : nullptr;
}

class FieldsWindow : public QWidget {
public:
    FieldsWindow(const QString& title, QString dumpPath, bool withList, bool managed, bool strayFocus)
        : m_dumpPath(std::move(dumpPath)) {
        setWindowTitle(title);
        m_editor.setObjectName(QStringLiteral("editor"));
        m_editor.setAccessibleName(QStringLiteral("editor"));
        m_line.setObjectName(QStringLiteral("line"));
        m_line.setAccessibleName(QStringLiteral("line"));
        m_password.setObjectName(QStringLiteral("password"));
        m_password.setAccessibleName(QStringLiteral("password"));
        m_password.setEchoMode(QLineEdit::Password);
        m_list.setObjectName(QStringLiteral("list"));
        m_list.setAccessibleName(QStringLiteral("list"));
        m_list.addItems({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
        m_list.installEventFilter(this);
        m_list.setVisible(withList);
        auto* layout = new QVBoxLayout(this); // owned by this widget
        if (strayFocus) {
            m_side.setObjectName(QStringLiteral("side"));
            m_side.setAccessibleName(QStringLiteral("side"));
            m_side.addItems({QStringLiteral("road.txt"), QStringLiteral("notes.txt")});
            m_side.setCurrentRow(0);
            layout->addWidget(&m_side);
            for (const auto& name :
                 {QStringLiteral("1:1"), QStringLiteral("INSERT"), QStringLiteral("UTF-8")}) {
                auto* button = new QPushButton(name, this); // owned by this widget
                button->setFocusPolicy(Qt::NoFocus);
                button->setFocusProxy(&m_editor);
                layout->addWidget(button);
            }
            // Two levels down: a walk meets the buttons first.
            auto* outer = new QWidget(this);  // owned by this widget
            auto* inner = new QWidget(outer); // owned by the outer one
            (new QVBoxLayout(outer))->addWidget(inner);
            (new QVBoxLayout(inner))->addWidget(&m_editor);
            layout->addWidget(outer);
            connect(&m_editor, &QPlainTextEdit::textChanged, this, [this] { tellSideFocus(); });
            QTimer::singleShot(500, this, [this] { tellSideFocus(); });
        } else if (managed) {
            m_pane.setObjectName(kManagedPane);
            (new QVBoxLayout(&m_pane))->addWidget(&m_editor); // owned by the pane
            layout->addWidget(&m_pane);
        } else {
            layout->addWidget(&m_editor);
        }
        layout->addWidget(&m_line);
        layout->addWidget(&m_password);
        layout->addWidget(&m_list);
        resize(640, 360);
        connect(&m_editor, &QPlainTextEdit::textChanged, this, [this] { dump(); });
        connect(&m_line, &QLineEdit::textChanged, this, [this] { dump(); });
        connect(&m_password, &QLineEdit::textChanged, this, [this] { dump(); });
        connect(qApp, &QApplication::focusChanged, this, [this] { dump(); });
        m_editor.setFocus();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_list && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            m_listKeys += key->key() == Qt::Key_Backspace ? QStringLiteral("<BackSpace>") : key->text();
            dump();
        }
        return false;
    }

private:
    /// Tells of the side list's current item as of a focus, though the list has none.
    void tellSideFocus() {
        QAccessibleEvent event(&m_side, QAccessible::Focus);
        event.setChild(m_side.currentRow());
        QAccessible::updateAccessibility(&event);
    }

    void dump() const {
        if (m_dumpPath.isEmpty()) {
            return;
        }
        const QWidget* focused = QApplication::focusWidget();
        const QJsonObject object{
            {QStringLiteral("editor"), m_editor.toPlainText()},
            {QStringLiteral("line"), m_line.text()},
            {QStringLiteral("password"), m_password.text()},
            {QStringLiteral("listKeys"), m_listKeys},
            {QStringLiteral("focus"), focused ? focused->objectName() : QString()},
        };
        QSaveFile file(m_dumpPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
            (void)file.commit();
        }
    }

    QString m_dumpPath;
    QWidget m_pane; ///< before the editor it may hold, which goes first
    QPlainTextEdit m_editor;
    QLineEdit m_line;
    QLineEdit m_password;
    QListWidget m_list;
    QListWidget m_side;
    QString m_listKeys;
};

/// Keeps the GUI thread busy before each key press, so keys queue up and the text lags behind them.
class SluggishKeys : public QObject {
public:
    explicit SluggishKeys(unsigned long delayMs)
        : m_delayMs(delayMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            QThread::msleep(m_delayMs);
        }
        return false;
    }

private:
    unsigned long m_delayMs;
};

/// Handles each key press and release a fixed time after it arrived, in their order.
class LateKeys : public QObject {
public:
    explicit LateKeys(int delayMs)
        : m_delayMs(delayMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_replaying || !watched->isWidgetType() ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        auto copy = std::make_shared<QKeyEvent>(
            key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
            key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
        QTimer::singleShot(m_delayMs, this, [this, receiver = QPointer<QObject>(watched), copy] {
            if (receiver) {
                m_replaying = true;
                QCoreApplication::sendEvent(receiver, copy.get());
                m_replaying = false;
            }
        });
        return true;
    }

private:
    int m_delayMs;
    bool m_replaying = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Window title."),
                                   QStringLiteral("title"), QStringLiteral("Quill Qt field"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("File that receives the texts."),
                                  QStringLiteral("file"));
    const QCommandLineOption keyDelay(QStringLiteral("key-delay"),
                                      QStringLiteral("Milliseconds of work before each key press."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption controlFile(
        QStringLiteral("control"), QStringLiteral("File naming the field to focus."), QStringLiteral("file"));
    const QCommandLineOption echoDelay(QStringLiteral("echo-delay"),
                                       QStringLiteral("Milliseconds after which each key is handled."),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Shows a list below the fields."));
    const QCommandLineOption managed(QStringLiteral("managed"),
                                     QStringLiteral("Puts the editor in a pane managing its descendants."));
    const QCommandLineOption strayFocus(QStringLiteral("stray-focus"),
                                        QStringLiteral("Marks more than the editor focused, as Kate does."));
    parser.addOptions({title, dump, keyDelay, controlFile, echoDelay, list, managed, strayFocus});
    parser.addHelpOption();
    parser.process(app);
    SluggishKeys sluggish(parser.value(keyDelay).toULong());
    if (parser.value(keyDelay).toULong() > 0) {
        app.installEventFilter(&sluggish);
    }
    LateKeys late(parser.value(echoDelay).toInt());
    if (parser.value(echoDelay).toInt() > 0) {
        app.installEventFilter(&late);
    }
    if (parser.isSet(managed)) {
        QAccessible::installFactory(managedPaneFactory);
    }
    FieldsWindow window(parser.value(title), parser.value(dump), parser.isSet(list), parser.isSet(managed),
                        parser.isSet(strayFocus));
    window.show();
    // Polled rather than watched: the file may not exist yet, and a test waits far longer than this.
    QTimer control;
    QByteArray lastRequest;
    QObject::connect(&control, &QTimer::timeout, &window, [&] {
        QFile file(parser.value(controlFile));
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray request = file.readAll().trimmed();
        if (request == lastRequest) {
            return;
        }
        lastRequest = request;
        if (auto* field = window.findChild<QWidget*>(QString::fromUtf8(request))) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
    if (parser.isSet(controlFile)) {
        control.start(20);
    }
    return QApplication::exec();
}
