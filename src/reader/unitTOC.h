// unitTOC: the contents window -- the contents page of the open book in a browser view. A link
// ending in "?" and a paragraph number shows that paragraph in the reader and closes the window;
// "?0" only closes it. The window is not modal: the reader stays usable while it is open.
#pragma once

#include <QWidget>

#include <functional>

class QUrl;
class TBrowserView;

class TfrmTOC : public QWidget {
    Q_OBJECT
public:
    // The reader's ShowPage(Number, ShowTrail, ByParagraph).
    using TShowPage = std::function<void(int Number, bool ShowTrail, bool ByParagraph)>;

    explicit TfrmTOC(QWidget* Parent = nullptr);

    void SetShowPage(TShowPage ShowPage) { FShowPage = std::move(ShowPage); }
    // Shows the window on "contents.html" of the templates folder, which BuildContentsPage wrote.
    void ShowContents();

    TBrowserView* TOC = nullptr;

signals:
    // The contents page has loaded (Ok false when it could not be).
    void ContentsShown(bool Ok);

private:
    bool TOCBeforeNavigate(const QUrl& Url);
    void FollowLink(int Paragraph);

    TShowPage FShowPage;
    bool FPlaced = false;
};
