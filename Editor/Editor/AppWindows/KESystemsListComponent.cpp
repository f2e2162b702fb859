#include "AppWindows/KESystemsListComponent.h"

#include "PatchLibrary/KESharedPatchLibrary.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace fs = std::filesystem;
using kelvo::quiltwork::kQWSystemFontSize;
using kelvo::quiltwork::QWFont;
using kelvo::quiltwork::QWQtFont;

namespace {

// The folder's path with the user's home folder shortened to a tilde.
QString abbreviatedPath(const fs::path& folder) {
    const QString path = QString::fromStdString(folder.string());
    const QString home = QDir::homePath();
    if (path == home || path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

QString colorName(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace

KESystemsListComponent::KESystemsListComponent(KESharedPatchLibrary& library, QWidget* parent)
    : QWidget(parent), library_(library) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    auto* explanation =
        new QLabel(QCoreApplication::translate("KESystemsList", "Systems allow you to import patches into Lattix Loft from other places on your computer. "
                      "Systems can also be loaded from synced folders to allow for automatic updates."));
    explanation->setFont(QWQtFont(QWFont::systemFont(11)));
    explanation->setWordWrap(true);
    explanation->setMinimumHeight(44);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(explanation);
    layout->addSpacing(10);

    list_ = new QListWidget();
    list_->setObjectName(QStringLiteral("systemsList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::StyledPanel);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!rebuilding_) {
            selectionIndexesForProposedSelection(row < 0 ? std::vector<std::uint64_t>{}
                                                          : std::vector<std::uint64_t>{std::uint64_t(row)});
        }
    });
    layout->addWidget(list_, 1);
    layout->addSpacing(4);

    auto* bar = new QHBoxLayout();
    bar->setSpacing(0);
    bar->addStretch(1);
    remove_ = new QPushButton(QStringLiteral("\u2212"));
    remove_->setObjectName(QStringLiteral("removeSystem"));
    remove_->setFixedSize(24, 21);
    remove_->setShortcut(QKeySequence(Qt::Key_Backspace));
    connect(remove_, &QPushButton::clicked, this, &KESystemsListComponent::removeSystemClicked);
    add_ = new QPushButton(QStringLiteral("+"));
    add_->setObjectName(QStringLiteral("addSystem"));
    add_->setFixedSize(24, 21);
    connect(add_, &QPushButton::clicked, this, &KESystemsListComponent::addSystemClicked);
    bar->addWidget(remove_);
    bar->addSpacing(10);
    bar->addWidget(add_);
    bar->addSpacing(6);
    layout->addLayout(bar);
    setMinimumHeight(400 + 40);

    chooseSource_ = [](QWidget* parent) -> std::optional<fs::path> {
        const QString chosen = QFileDialog::getExistingDirectory(parent, QCoreApplication::translate("KESystemsList", "Select Patch Source"));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return fs::path(chosen.toStdString());
    };
    revealFolder_ = [](const fs::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    setNeedsComponentUpdate();
}

bool KESystemsListComponent::removeEnabled() const {
    return selectedSystemIndex_ < sources_.size() && sources_[selectedSystemIndex_]->canDeleteSource();
}

void KESystemsListComponent::selectionIndexesForProposedSelection(const std::vector<std::uint64_t>& proposed) {
    const auto sources = library_.currentSources();
    selectedSystemIndex_ = kNotFound;
    if (!proposed.empty() && sources && proposed.front() < sources->size()) {
        selectedSystemIndex_ = proposed.front();
    }
    setNeedsComponentUpdate();
}

void KESystemsListComponent::addSystemClicked() {
    if (!chooseSource_) {
        return;
    }
    if (const std::optional<fs::path> chosen = chooseSource_(window())) {
        library_.addSourceWithBaseURL(*chosen);
        setNeedsComponentUpdate();
    }
}

void KESystemsListComponent::removeSystemClicked() {
    const auto sources = library_.currentSources();
    if (!sources || selectedSystemIndex_ >= sources->size()) {
        return;
    }
    const KEPatchLibrarySourceRef& source = (*sources)[selectedSystemIndex_];
    if (!source->canDeleteSource()) {
        return;
    }
    if (source->baseURL()) {
        library_.removeSourceWithBaseURL(*source->baseURL());
    }
    selectedSystemIndex_ = kNotFound;
    setNeedsComponentUpdate();
}

void KESystemsListComponent::viewSystemPathClicked(const fs::path& folder) {
    std::error_code error;
    if (fs::exists(folder, error) && revealFolder_) {
        revealFolder_(folder);
    }
}

void KESystemsListComponent::setNeedsComponentUpdate() {
    const auto sources = library_.currentSources();
    sources_ = sources ? *sources : std::vector<KEPatchLibrarySourceRef>{};
    rebuilding_ = true;
    list_->clear();
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        auto* item = new QListWidgetItem(list_);
        item->setSizeHint(QSize(0, 40));
        list_->setItemWidget(item, rowWidget(*sources_[i], i == selectedSystemIndex_));
    }
    list_->setCurrentRow(selectedSystemIndex_ < sources_.size() ? int(selectedSystemIndex_) : -1);
    rebuilding_ = false;
    remove_->setEnabled(removeEnabled());
}

QWidget* KESystemsListComponent::rowWidget(const KEPatchLibrarySource& source, bool selected) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4 + 6, 4, 4, 4);
    layout->setSpacing(0);
    auto* icon = new QLabel();
    // A source without a folder (a system the program does not ship) is still a folder of patches, not the
    // drive icon an empty path gets.
    const QFileIconProvider icons;
    const QIcon folderIcon = source.baseURL()
                                 ? icons.icon(QFileInfo(QString::fromStdString(source.baseURL()->string())))
                                 : icons.icon(QFileIconProvider::Folder);
    icon->setPixmap(folderIcon.pixmap(24, 24));
    layout->addWidget(icon);
    layout->addSpacing(10);

    const bool builtin = source.type() == KEPatchLibrarySourceType::Builtin;
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    auto* name = new QLabel(QString::fromStdString(source.localizedName()));
    name->setObjectName(QStringLiteral("sourceName"));
    name->setFont(QWQtFont(QWFont::systemFont(kQWSystemFontSize)));
    const QColor nameColor = selected ? QColor(Qt::white) : builtin ? QColor(160, 160, 160) : QColor(0, 0, 0, 216);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(nameColor)));
    column->addWidget(name);
    if (!builtin && source.baseURL()) {
        auto* path = new QLabel(abbreviatedPath(*source.baseURL()));
        path->setObjectName(QStringLiteral("sourcePath"));
        path->setFont(QWQtFont(KEFonts::oveSmallSystemControlFont()));
        path->setStyleSheet(
            QStringLiteral("color: %1;").arg(colorName(selected ? QColor(Qt::white) : QColor(Qt::darkGray))));
        path->setTextInteractionFlags(Qt::NoTextInteraction);
        column->addWidget(path);
    }
    layout->addLayout(column, 1);
    if (!builtin && source.baseURL()) {
        auto* show = new QToolButton();
        show->setObjectName(QStringLiteral("showInFileBrowser"));
        show->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        show->setToolTip(QCoreApplication::translate("KESystemsList", "Show in Finder"));
        show->setAutoRaise(true);
        const fs::path path = *source.baseURL();
        connect(show, &QToolButton::clicked, this, [this, path] { viewSystemPathClicked(path); });
        layout->addWidget(show);
    }
    return row;
}
