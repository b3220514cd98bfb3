#include "core/singleappinstance.h"

#include <fontconfig/fontconfig.h>

#include <thread>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QThreadPool>

#include "core/infoprovider.h"
#include "core/nativeeventfilter.h"

SingleAppInstance* SingleAppInstance::instance_ = nullptr;
QString SingleAppInstance::robotoFontFamilies;

namespace {

std::thread& fontConfigReader()
{
    static std::thread reader;
    return reader;
}

QString runtimePath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" + name;
}

}  // namespace

SingleAppInstance::SingleAppInstance(int& argc, char** argv)
    : QApplication(argc, argv), sharedMemory_(QStringLiteral("trovanti")), liveLock_(runtimePath("trovanti.lock"))
{
    // The segment's native key lives in the user's runtime directory, so the lock is per user
    // (a key file in the shared /tmp would let one user's instance block everybody else).
    sharedMemory_.setNativeKey(runtimePath("trovanti"));
    liveLock_.setStaleLockTime(0);  // stale only when the owning process is gone
    instance_ = this;
    setWindowIcon(QIcon(":resource/common/application.ico"));
    setAppInfo();
    setDefaultFont();
    setTranslator();
    setNativeEventFilter();
}

SingleAppInstance::~SingleAppInstance()
{
    // The workers of the start may use the font database, which the application's own destructor
    // takes down before it waits for them.
    QThreadPool::globalInstance()->waitForDone();
    if (sharedMemory_.isAttached())
        sharedMemory_.detach();
    if (liveLock_.isLocked())
        liveLock_.unlock();
    if (nativeFilter_) {
        removeNativeEventFilter(nativeFilter_);
        delete nativeFilter_;
    }
    instance_ = nullptr;
}

void SingleAppInstance::setPlatformDefaults()
{
    // Every screen paints with the raster engine. The X11 platform's OpenGL integration would load
    // the GL driver stack (on many machines a software rasterizer with its own compiler) when the
    // first window is created: about 30 ms of a start of 90. A value the user set is kept.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void SingleAppInstance::prepareFonts()
{
    // fontconfig parses its configuration (dozens of XML files) on first use: 10-20 ms that the
    // first font would wait for. Read here, it overlaps the connection to the display; Qt's own
    // initialisation then finds it done. fontconfig is thread-safe.
    if (!fontConfigReader().joinable())
        fontConfigReader() = std::thread([] { FcInit(); });
}

bool SingleAppInstance::lock()
{
    // A segment outlives an instance that crashed. The lock file, whose owner's process id is
    // checked, tells a live instance from such a leftover.
    if (!liveLock_.tryLock(0))
        return false;
    // The lock file alone decides. The segment's key is ftok() of a file in the runtime directory,
    // and ftok() keeps only part of the file's inode number, which the file system reuses: an
    // instance of another runtime directory (another user's, a test's) can hold a segment under
    // the same key, and refusing to start because of it would leave this user without the program.
    if (sharedMemory_.attach()) {
        // A dead instance's leftover is removed by detaching as its last user.
        sharedMemory_.detach();
    }
    if (!sharedMemory_.create(1, QSharedMemory::ReadWrite))
        qInfo("single instance: shared memory segment not made (%s); the lock file holds",
              qPrintable(sharedMemory_.errorString()));
    return true;
}

void SingleAppInstance::prepareFirstScreen()
{
    if (firstScreenPrepared_)
        return;
    firstScreenPrepared_ = true;
    // Opening the history database loads SQLite's driver and library (their relocation alone is a
    // few milliseconds), and the first text lists the system's fonts and their fallbacks. Both
    // would come while this thread builds the window, one after the other.
    const QStringList pluginDirs = libraryPaths();
    const QFont font = QApplication::font();
    QThreadPool::globalInstance()->start([pluginDirs, font] {
        for (const QString& dir : pluginDirs) {
            // Left loaded: the driver's own load then finds the library ready.
            QPluginLoader driver(dir + "/sqldrivers/libqsqlite.so");
            if (driver.load())
                break;
        }
        QFontMetrics(font).horizontalAdvance(QStringLiteral("Trovanti"));
    });
}

void SingleAppInstance::requestQuit()
{
    if (instance_)
        instance_->quitRequested_ = true;
    QCoreApplication::quit();
}

bool SingleAppInstance::isQuitRequested() { return instance_ && instance_->quitRequested_; }

QFont SingleAppInstance::getRobotoFont()
{
    QFont font(robotoFontFamilies);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

void SingleAppInstance::setAppInfo()
{
    setOrganizationName("Kalvex");
    setApplicationName("Trovanti");
    setApplicationVersion(InfoProvider::instance()->getAppVersion());
    setOrganizationDomain("kalvex.com");
}

QStringList SingleAppInstance::fontDirectories()
{
    return {applicationDirPath() + "/font/", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/",
            "/usr/share/fonts/truetype/roboto/hinted/", "/usr/share/fonts/truetype/nanum/",
            "/usr/share/fonts/truetype/migu/"};
}

QString SingleAppInstance::findFont(const QString& fileName)
{
    for (const QString& dir : fontDirectories()) {
        if (QFile::exists(dir + fileName))
            return dir + fileName;
    }
    return QString();
}

void SingleAppInstance::setDefaultFont()
{
    // Two readers of the configuration at once would each do the whole work.
    if (fontConfigReader().joinable())
        fontConfigReader().join();
    // Only the fonts this start shows are registered: each file is read whole at registration,
    // and the Korean pair alone is 8 MB that an English or Japanese start never uses.
    auto registerFamily = [](const QString& regular, const QString& bold) -> QString {
        const QString regularPath = findFont(regular);
        const QString boldPath = findFont(bold);
        if (regularPath.isEmpty() || boldPath.isEmpty())
            return QString();
        const int id = QFontDatabase::addApplicationFont(regularPath);
        if (id < 0 || QFontDatabase::addApplicationFont(boldPath) < 0)
            return QString();
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    };
    const QString roboto = registerFamily("Roboto-Regular.ttf", "Roboto-Bold.ttf");
    QString family;
    // Noto Sans CJK (Debian's fonts-noto-cjk) is proportional and has the Latin letters too ("ß",
    // not a look-alike from another font); the bundled faces only when it is missing. Only these
    // two languages ask for the installed families, which costs a pass over the whole database.
    const auto installed = [] { return QFontDatabase().families(); };
    switch (QLocale::system().language()) {
    case QLocale::Korean:
        family = installed().contains("Noto Sans CJK KR")
                     ? QString("Noto Sans CJK KR")
                     : registerFamily("NanumBarunGothic.ttf", "NanumBarunGothicBold.ttf");
        break;
    case QLocale::Japanese:
        family = installed().contains("Noto Sans CJK JP") ? QString("Noto Sans CJK JP")
                                                          : registerFamily("miguRegular.ttf", "miguBold.ttf");
        break;
    default: family = roboto; break;
    }
    if (!family.isEmpty())
        setFont(QFont(family));
    if (!roboto.isEmpty())
        robotoFontFamilies = roboto;
}

QString SingleAppInstance::translationFileName(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Korean: return "lang_ko.qm";
    case QLocale::Japanese: return "lang_ja.qm";
    default: return QString();
    }
}

bool SingleAppInstance::loadTranslation(const QLocale& locale)
{
    if (translatorInstalled_) {
        removeTranslator(&translator_);
        translatorInstalled_ = false;
    }
    if (qtTranslatorInstalled_) {
        removeTranslator(&qtTranslator_);
        qtTranslatorInstalled_ = false;
    }
    const QString name = translationFileName(locale);
    if (name.isEmpty())
        return false;
    // Missing when Debian's qttranslations5-l10n is not installed; Qt's dialogs then stay English.
    if (qtTranslator_.load(locale, "qtbase", "_", QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        qtTranslatorInstalled_ = installTranslator(&qtTranslator_);
    // A file in the working directory overrides the built-in one (for translators at work).
    const bool loaded = QFile::exists(name) ? translator_.load(name) : translator_.load(":/resource/lang/" + name);
    if (!loaded)
        return false;
    translatorInstalled_ = installTranslator(&translator_);
    return translatorInstalled_;
}

void SingleAppInstance::setTranslator()
{
    // Installed first, so that a language's own translation, installed later, is asked first.
    if (pluralTranslator_.load(":/resource/lang/lang_en.qm"))
        installTranslator(&pluralTranslator_);
    loadTranslation(QLocale::system());
}

void SingleAppInstance::setNativeEventFilter()
{
    nativeFilter_ = new NativeEventFilter();
    installNativeEventFilter(nativeFilter_);
}
