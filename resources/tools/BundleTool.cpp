// Makes the bundle's binary content from the sources the repository holds:
//   svg <in.svg> <out.png>                  a drawn picture at its own size
//   gif <frame.svg> <out.gif> <frames> <cs> the frame turned through a full
//                                           circle, <cs> hundredths per frame
//   pdf <in.html> <out.pdf>                 a handbook page set in A4
// Runs offscreen at build time.

#include <Magick++.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <cstdio>
#include <list>

namespace {

// The transforms turn the drawing about its centre: at 100 x 60 the origin moves to (50, 30), the
// axes turn, and the origin moves back. The canvas keeps its size at every angle, so corners
// turned past its edge are cut off.
QImage render(QSvgRenderer& svg, double degrees)
{
    const QSize size = svg.defaultSize();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    svg.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

bool picture(const QString& in, const QString& out)
{
    QSvgRenderer svg(in);
    if (!svg.isValid()) return false;
    return render(svg, 0).save(out, "PNG");
}

bool animation(const QString& in, const QString& out, int frames, int centiseconds)
{
    QSvgRenderer svg(in);
    // toInt() gives 0 for text that is not a number, so a bad frame count ends here too.
    if (!svg.isValid() || frames < 2) return false;
    std::list<Magick::Image> sequence;
    for (int i = 0; i < frames; ++i) {
        // Eight frames stand at 0, 45 and so on up to 315 degrees; 360 is left out because it
        // would repeat the first frame and show as a pause in the loop. RGBA8888 has the byte
        // order that the channel map below names.
        const QImage frame = render(svg, 360.0 * i / frames).convertToFormat(QImage::Format_RGBA8888);
        Magick::Image image(size_t(frame.width()), size_t(frame.height()), "RGBA", Magick::CharPixel,
                            frame.constBits());
        image.animationDelay(size_t(centiseconds));
        // Zero iterations make the GIF repeat without end.
        image.animationIterations(0);
        sequence.push_back(image);
    }
    // Magick++ reports a failed write by throwing, which main() catches, so getting past this call
    // means success.
    Magick::writeImages(sequence.begin(), sequence.end(), QFile::encodeName(out).toStdString());
    return true;
}

bool handbook(const QString& in, const QString& out)
{
    QFile source(in);
    if (!source.open(QIODevice::ReadOnly)) return false;
    QPdfWriter writer(out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Velkaro+"));
    QTextDocument document;
    document.setHtml(QString::fromUtf8(source.readAll()));
    document.print(&writer);
    // print() returns nothing, so the file on disk is the test; a missing file has size 0.
    return QFile(out).size() > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, whose constructor picks the platform plug-in.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Magick::InitializeMagick(argv[0]);
    const QStringList args = application.arguments();
    // Stays false for an unknown mode, a wrong argument count or an exception, and the exit code
    // is then 1.
    bool done = false;
    try {
        if (args.size() == 4 && args[1] == "svg")
            done = picture(args[2], args[3]);
        else if (args.size() == 6 && args[1] == "gif")
            done = animation(args[2], args[3], args[4].toInt(), args[5].toInt());
        else if (args.size() == 4 && args[1] == "pdf")
            done = handbook(args[2], args[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    if (!done) std::fprintf(stderr, "bundle tool: failed: %s\n", qPrintable(args.join(' ')));
    return done ? 0 : 1;
}
