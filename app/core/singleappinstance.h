#pragma once

#include <QApplication>
#include <QFont>
#include <QLockFile>
#include <QSharedMemory>
#include <QTranslator>

class NativeEventFilter;

// The application object: identity, fonts, translation, and the once-per-user lock.
class SingleAppInstance : public QApplication {
    Q_OBJECT
public:
    SingleAppInstance(int& argc, char** argv);
    ~SingleAppInstance() override;

    // Settings of the window system's platform that must be made before the object exists.
    static void setPlatformDefaults();
    // Starts reading the system's font configuration on a worker thread, before the object exists;
    // the fonts of the constructor wait for it.
    static void prepareFonts();

    // True when this is the only instance of the user; the lock lasts as long as this object.
    bool lock();
    // Readies on a worker thread what the first screen would otherwise wait for on this one: the
    // database driver's libraries and the font database's list of fonts. Both are shared by all
    // threads; nothing depends on it being done.
    void prepareFirstScreen();

    static void requestQuit();
    static bool isQuitRequested();
    static QFont getRobotoFont();

    // "lang_ko.qm" for Korean, "lang_ja.qm" for Japanese, else empty.
    static QString translationFileName(const QLocale& locale);
    // Replaces the installed translation by the one for this locale; false when there is none.
    bool loadTranslation(const QLocale& locale);

    // Directories searched for the bundled font files: beside the program first, then the
    // locations where Debian's font packages put them.
    static QStringList fontDirectories();

private:
    void setAppInfo();
    void setDefaultFont();
    void setTranslator();
    void setNativeEventFilter();
    static QString findFont(const QString& fileName);

    QSharedMemory sharedMemory_;
    QLockFile liveLock_;
    QTranslator translator_;
    bool translatorInstalled_ = false;
    // Qt's own texts (file chooser, standard buttons) in the same language.
    QTranslator qtTranslator_;
    bool qtTranslatorInstalled_ = false;
    // The English plural forms ("1 File", "2 Files"), under every other language.
    QTranslator pluralTranslator_;
    NativeEventFilter* nativeFilter_ = nullptr;
    bool quitRequested_ = false;
    bool firstScreenPrepared_ = false;

    static SingleAppInstance* instance_;
    static QString robotoFontFamilies;
};
