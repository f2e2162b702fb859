// Writes a screenshot of the composer of a new post, filled in as a user would, to the PNG file named by
// the one argument.

#include "Imagoralink/OVImagoraCreatePostView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagora-composer-shot <file.png>\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QTemporaryDir settings; // never the user's own settings
    OVImagoraCreatePostView view(QDir(settings.path()).filePath(QStringLiteral("imagora.ini")));
    view.descriptionField()->setPlainText(QStringLiteral("Pull-to-refresh with a springy header\nSecond line"));
    view.tagsField()->setText(QStringLiteral("prototype, motion, lattix"));
    view.show();
    QApplication::processEvents();
    if (!view.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
