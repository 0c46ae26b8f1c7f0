#pragma once
// The program's Qt application object: translation for the system locale,
// the user-interface font, style sheet and style, the first file-open event
// as a signal, and the last handler of exceptions that leave an event
// handler, after which the event loop goes on. One per process, on the GUI
// thread.

#include <QApplication>
#include <QTranslator>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The first file-open event emits fileNameReceived; every one is consumed.
    bool event(QEvent* event) override;
    // An exception escaping delivery is logged and shown; the answer is then false.
    bool notify(QObject* receiver, QEvent* event) override;

signals:
    void fileNameReceived(const QString& path);

private:
    QTranslator translator;
    bool fileOpenReceived = false;
};

// The global style sheet: every listed widget class in defaultFontSize()
// points of the family fontFamilyClan.
QString applicationStyleSheet();
