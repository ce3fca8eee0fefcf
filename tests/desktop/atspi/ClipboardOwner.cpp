// Another application on the clipboard: `own FILE` puts an image, HTML and plain text on it, `secret
// FILE` a password marked for password managers. After that, FILE receives one line per format of
// the clipboard holds of a few formats ("format sha1-of-bytes"), rewritten on every change, so a test sees
// the contents as another application does.
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSaveFile>

namespace {

void dump(const QString& path) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QByteArray out;
    for (const char* format : {"text/plain", "text/html", "x-kde-passwordManagerHint"}) {
        const QByteArray bytes = data != nullptr ? data->data(QString::fromLatin1(format)) : QByteArray();
        if (!bytes.isEmpty()) {
            out += QByteArray(format) + ' ' +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex() + '\n';
        }
    }
    // Qt hands other applications' images over only decoded: PNG-encode it as they were served.
    const QImage image =
        data != nullptr && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        out += "image/png " + QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex() + '\n';
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(out);
        (void)file.commit();
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        return 2;
    }
    const QString mode = arguments.at(1);
    const QString path = arguments.at(2);
    auto* data = new QMimeData; // owned by the clipboard
    if (mode == QStringLiteral("own")) {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        data->setImageData(image);
        data->setHtml(QStringLiteral("<b>bold</b> 中文"));
        data->setText(QStringLiteral("bold 中文"));
    } else {
        data->setText(QStringLiteral("hunter2"));
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    }
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &app, [path](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) {
            dump(path);
        }
    });
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    dump(path);
    return QGuiApplication::exec();
}
