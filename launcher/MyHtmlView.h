#pragma once
// A news page fitted into a fixed rectangle of the skinned window: a web view
// without scroll bars, border or context menu, so the page looks like part of the
// skin. It only displays; a link that asks for a new window opens in the player's
// browser, and a page that cannot be loaded gives way to a quiet page of its own.
#include <QColor>
#include <QWebEngineView>
#include <string>

class CMyHtmlView : public QWebEngineView {
    Q_OBJECT
public:
    // Shown when the news host cannot be reached.
    static constexpr const char* kUnavailableText = "新闻暂时无法显示";

    // A visible child of `parent` from (left, top) up to, not including, (right, bottom).
    CMyHtmlView(QWidget* parent, int left, int top, int right, int bottom);

    // Loads the address; an empty one still navigates, to a blank page.
    void Navigate(const std::string& address);
    // The last navigation has come to its end (loaded or failed).
    bool LoadFinished() const { return m_bLoadFinished; }
    // The quiet page stands in for a page that could not be loaded.
    bool ShowsUnavailablePage() const { return m_bUnavailable; }
    // The quiet page's colours, those of the skin around the page.
    void SetUnavailableColours(QColor background, QColor text);

    // Sets up the web engine's process-wide options; must run before the
    // application object exists. Safe to call more than once.
    static void PrepareWebEngine();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowUnavailablePage();

    bool m_bLoadFinished = false;
    bool m_bUnavailable = false;
    QColor m_background{Qt::black};
    QColor m_text{Qt::white};
};
