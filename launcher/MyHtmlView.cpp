#include "launcher/MyHtmlView.h"

#include <unistd.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int kNewsPageControlId = 9090;
// The engine's code for a load that was stopped (net::ERR_ABORTED).
constexpr int kAbortedError = -3;

// The pages are all the engine may contact: nothing in the background, no updates
// of its parts, no sync, no first-run work. Drawn in software, as the launcher runs
// on machines without a usable GPU.
constexpr const char* kQuietFlags[] = {"--disable-background-networking", "--disable-component-update",
                                       "--disable-sync", "--no-first-run", "--disable-gpu"};

bool HasFlag(const std::string& flags, const std::string& flag) {
    std::istringstream words(flags);
    for (std::string word; words >> word;) {
        if (word == flag) return true;
    }
    return false;
}

// Added to what the user set, never in place of it.
void AddChromiumFlags() {
    const char* current = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = current ? current : "";
    for (const char* flag : kQuietFlags) {
        if (HasFlag(flags, flag)) continue;
        if (!flags.empty()) flags += ' ';
        flags += flag;
    }
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// The engine's start-up report and the pages' console messages mean nothing to a
// player. QT_LOGGING_RULES is applied after these rules and can still ask for them.
constexpr const char* kQuietLogging =
    "qt.webenginecontext.debug=false\n"
    "qt.webenginecontext.info=false\n"
    "js.debug=false\n"
    "js.info=false\n"
    "js.warning=false\n";

}  // namespace

void CMyHtmlView::PrepareWebEngine() {
    AddChromiumFlags();
    QLoggingCategory::setFilterRules(QString::fromLatin1(kQuietLogging));
    // The engine's sandbox refuses to start for the superuser; only then is it off.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

CMyHtmlView::CMyHtmlView(QWidget* parent, int left, int top, int right, int bottom) : QWebEngineView(parent) {
    setObjectName(QStringLiteral("newsPage%1").arg(kNewsPageControlId));
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // The engine's own error page would look like a broken window inside the skin.
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Neither the browser's menu nor, passed on to the window, the window's own.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setGeometry(left, top, right - left, bottom - top);
    connect(this, &QWebEngineView::loadStarted, this, [this] { m_bLoadFinished = false; });
    connect(this, &QWebEngineView::loadFinished, this, [this] { m_bLoadFinished = true; });
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A load stopped by the next navigation is no failure of the host; the quiet
        // page is shown once the engine is done with the failed load.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() != kAbortedError &&
            info.url().scheme() != QLatin1String("data"))
            QMetaObject::invokeMethod(this, &CMyHtmlView::ShowUnavailablePage, Qt::QueuedConnection);
    });
    // target="_blank" and window.open: the view has no window to give, so the page
    // goes to the player's browser.
    connect(page(), &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) { QDesktopServices::openUrl(request.requestedUrl()); });
    show();
}

void CMyHtmlView::SetUnavailableColours(QColor background, QColor text) {
    m_background = background;
    m_text = text;
}

void CMyHtmlView::ShowUnavailablePage() {
    m_bUnavailable = true;
    QString html = QStringLiteral(
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                       "<body style=\"margin:0;height:100vh;overflow:hidden;display:flex;align-items:center;"
                       "justify-content:center;background:%1;color:%2;font:12px 'AR PL UMing CN',sans-serif\">"
                       "%3</body></html>")
                       .arg(m_background.name(), m_text.name(), QString::fromUtf8(kUnavailableText));
    setHtml(html);
}

void CMyHtmlView::Navigate(const std::string& address) {
    m_bUnavailable = false;
    if (address.empty()) {
        load(QUrl(QStringLiteral("about:blank")));
        return;
    }
    load(QUrl::fromUserInput(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
}

void CMyHtmlView::contextMenuEvent(QContextMenuEvent* event) {
    // Handled: the browser shows no menu of its own.
    event->accept();
}
