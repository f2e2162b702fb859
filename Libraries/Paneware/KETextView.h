// KETextView: a plain widget that hosts a rich text view and keeps it at its own bounds, so that a text
// view can sit where a plain view is expected (a component's view, a fixed-size slot).
//
// The hosted view is made on first use of textView(), at the host's bounds, editable and selectable,
// without frame or background; links in it are reported by its anchorClicked signal and never followed
// by the view itself. Everything a text view does is asked of textView().
//
// Main thread only.

#pragma once

#include <QPointer>
#include <QWidget>

class QTextBrowser;

class KETextView : public QWidget {
  public:
    explicit KETextView(QWidget* parent = nullptr);
    explicit KETextView(const QRect& frame, QWidget* parent = nullptr);
    // The hosted text view goes with the host.
    ~KETextView() override;

    // The hosted text view, made on first use.
    QTextBrowser* textView();
    // Replaces the hosted text view, which the host then owns and deletes with itself. The new one is not
    // made a child or resized; the previous one stays where it is, owned by its parent.
    void setTextView(QTextBrowser* textView);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<QTextBrowser> textView_;
};
