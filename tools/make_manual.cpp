// Turns the operator's guide, written in Markdown, into the PDF that the program's Help opens.
//
//     make_manual GUIDE.md OUTPUT.pdf
//
// Links between the pages of docs/ stay as text; the guide is one document.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_manual GUIDE.md OUTPUT.pdf\n");
        return 2;
    }
    // Fonts need a platform, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QFile guide(QString::fromLocal8Bit(argv[1]));
    if (!guide.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(guide).absolutePath() + "/"));
    document.setMarkdown(QString::fromUtf8(guide.readAll()));
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString partial = output + ".part";
    {
        QPdfWriter writer(partial);
        writer.setTitle(QStringLiteral("QX5 operator's guide"));
        writer.setCreator(QStringLiteral("QX5"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));
        document.print(&writer);
    }
    // Published whole or not at all, so that a broken build leaves no half manual behind.
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        std::fprintf(stderr, "make_manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return EXIT_SUCCESS;
}
