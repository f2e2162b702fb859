#include "AppWindows/KERecentFileListComponent.h"

#include "AppWindows/KEAppWindowSupport.h"
#include "Editor/KERecentDocuments.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fs = std::filesystem;
using kelvo::quiltwork::QWQtFont;

namespace {

QString colorStyle(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

} // namespace

KERecentFileListComponent::KERecentFileListComponent(KERecentFileListComponentResponder* responder,
                                                     RecentDocuments recentDocuments, QWidget* parent)
    : QWidget(parent), responder_(responder), recentDocuments_(std::move(recentDocuments)) {
    if (!recentDocuments_) {
        recentDocuments_ = [] { return KERecentDocuments::paths(); };
    }
    setObjectName(QStringLiteral("recentFileList"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KEColors::oveWelcomeWindowRecentFileListBackgroundColor().qColor());
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    table_ = new QListWidget();
    table_->setObjectName(QStringLiteral("recentTable"));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setStyleSheet(QStringLiteral("QListWidget { background: %1; } QListWidget::item:selected { background: "
                                         "%2; }")
                              .arg(KEColors::oveWelcomeWindowRecentFileListBackgroundColor().qColor().name(),
                                   QColor(52, 120, 246).name()));
    connect(table_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!rebuilding_) {
            selectionIndexesForProposedSelection(row < 0 ? std::vector<std::uint64_t>{}
                                                          : std::vector<std::uint64_t>{std::uint64_t(row)});
        }
    });
    connect(table_, &QListWidget::itemDoubleClicked, this, [this] { tableViewDoubleClicked(); });
    layout->addWidget(table_, 1);

    layout->addWidget(KEAppWindowDivider(Qt::Horizontal));
    layout->addSpacing(10);

    auto* openOther = new QPushButton(QCoreApplication::translate("KERecentFileList", "Open another prototype..."));
    openOther->setObjectName(QStringLiteral("openOther"));
    openOther->setFlat(true);
    openOther->setFont(QWQtFont(KEFonts::oveWelcomeWindowOpenOtherFont()));
    openOther->setStyleSheet(QStringLiteral("QPushButton { border: none; %1 }")
                                 .arg(colorStyle(KEColors::oveWelcomeWindowGrayTextColor().qColor())));
    openOther->setCursor(Qt::PointingHandCursor);
    connect(openOther, &QPushButton::clicked, this, &KERecentFileListComponent::openOtherClicked);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(12, 0, 12, 0);
    buttonRow->addWidget(openOther);
    layout->addLayout(buttonRow);
    layout->addSpacing(14);
    reload();
}

void KERecentFileListComponent::selectionIndexesForProposedSelection(const std::vector<std::uint64_t>& proposed) {
    const std::vector<std::string> documents = recentDocuments_();
    selectedIndex_ = !proposed.empty() && proposed.front() < documents.size() ? proposed.front() : kNotFound;
    // The rows stay (a double click may be on its way to one); only their colours follow the selection.
    if (std::size_t(table_->count()) != documents.size()) {
        reload();
        return;
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        table_->setItemWidget(table_->item(int(i)), rowWidget(documents[i], i == selectedIndex_));
    }
}

void KERecentFileListComponent::tableViewDoubleClicked() {
    if (selectedIndex_ == kNotFound || responder_ == nullptr) {
        return;
    }
    const std::vector<std::string> documents = recentDocuments_();
    if (selectedIndex_ < documents.size()) {
        responder_->recentFileListDidOpenFileURL(fs::path(documents[selectedIndex_]));
    }
}

void KERecentFileListComponent::openOtherClicked() {
    if (responder_ != nullptr) {
        responder_->recentFileListDidOpenOtherFile();
    }
}

void KERecentFileListComponent::reload() {
    const std::vector<std::string> documents = recentDocuments_();
    const std::uint64_t selected = selectedIndex_ < documents.size() ? selectedIndex_ : kNotFound;
    rebuilding_ = true;
    table_->clear();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        auto* item = new QListWidgetItem(table_);
        item->setSizeHint(QSize(kWidth, 44 + 16));
        item->setData(Qt::UserRole, QString::fromStdString(documents[i]));
        table_->setItemWidget(item, rowWidget(documents[i], i == selected));
    }
    table_->setCurrentRow(selected == kNotFound ? -1 : int(selected));
    rebuilding_ = false;
}

QWidget* KERecentFileListComponent::rowWidget(const std::string& path, bool selected) const {
    auto* row = new QWidget();
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8 + 6, 8, 8, 8);
    layout->setSpacing(0);
    auto* icon = new QLabel();
    icon->setFixedSize(32, 32);
    icon->setPixmap(QFileIconProvider().icon(QFileInfo(QString::fromStdString(path))).pixmap(32, 32));
    layout->addWidget(icon);
    layout->addSpacing(6);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    column->addStretch(1);
    auto* title = new QLabel(QString::fromStdString(fs::path(path).stem().string()));
    title->setObjectName(QStringLiteral("recentTitle"));
    title->setFont(QWQtFont(KEFonts::oveWelcomeWindowRecentTitleFont()));
    title->setStyleSheet(
        colorStyle(selected ? QColor(Qt::white) : KEColors::oveWelcomeWindowTextColor().qColor()));
    // What the column leaves beside the icon.
    constexpr int kTextWidth = kWidth - 14 - 32 - 6 - 8;
    title->setText(QFontMetrics(title->font()).elidedText(title->text(), Qt::ElideMiddle, kTextWidth));
    column->addWidget(title);
    auto* subtitle = new QLabel(QString::fromStdString(KERecentDocuments::pathWithLastTwoDirectories(path)));
    subtitle->setObjectName(QStringLiteral("recentSubtitle"));
    subtitle->setFont(QWQtFont(KEFonts::oveWelcomeWindowRecentSubtitleFont()));
    subtitle->setStyleSheet(colorStyle(selected ? QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f)
                                                : KEColors::oveWelcomeWindowGrayTextColor().qColor()));
    subtitle->setText(QFontMetrics(subtitle->font()).elidedText(subtitle->text(), Qt::ElideLeft, kTextWidth));
    column->addWidget(subtitle);
    column->addStretch(1);
    layout->addLayout(column, 1);
    return row;
}
