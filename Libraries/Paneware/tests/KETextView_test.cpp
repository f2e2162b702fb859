#include "Paneware/KETextView.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTextBrowser>

namespace {

TEST(KETextView, TheHostedTextViewIsMadeOnFirstUseAndKeptAtTheBounds) {
    KETextView host(QRect(0, 0, 120, 40));
    host.show(); // Qt reports the resizes of hidden widgets only when they show
    EXPECT_TRUE(host.findChildren<QTextBrowser*>().isEmpty());

    QTextBrowser* text = host.textView();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(host.textView(), text);
    EXPECT_EQ(text->parentWidget(), &host);
    EXPECT_EQ(text->geometry(), QRect(0, 0, 120, 40));
    EXPECT_FALSE(text->isReadOnly());
    EXPECT_EQ(text->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(text->palette().color(QPalette::Base).alpha(), 0) << "no background";
    EXPECT_FALSE(text->openLinks());

    host.setGeometry(10, 10, 200, 90);
    EXPECT_EQ(text->geometry(), QRect(0, 0, 200, 90));
}

TEST(KETextView, AReplacementIsOwnedAndNotAdopted) {
    QPointer<QTextBrowser> original;
    QPointer<QTextBrowser> replacement = new QTextBrowser;
    {
        KETextView host(QRect(0, 0, 50, 50));
        original = host.textView();
        host.setTextView(replacement);
        EXPECT_EQ(host.textView(), replacement.data());
        EXPECT_EQ(replacement->parentWidget(), nullptr);
        EXPECT_EQ(original->parentWidget(), &host);
    }
    EXPECT_TRUE(original.isNull());
    EXPECT_TRUE(replacement.isNull()) << "the host deletes the text view it holds";
}

} // namespace
